// Password guesses sent together on many connections: the daemon checks no more of them than
// its throttle lets through one at a time, for one user and from one address.
#include "DaemonProcess.h"
#include "RawClient.h"

#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>

namespace protocol = appserver::protocol;

namespace {

class ParallelGuessingTest : public DaemonFixture {
protected:
    struct Answers {
        int checked = 0;   // refused as a wrong password, so checked
        int throttled = 0; // refused without a check, their turn too far away
    };

    // Sends the sign-ons of `users` at once, each on a connection of its own with a deadline
    // three seconds away, and sorts the answers.
    Answers guessTogether(const QStringList& users) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (qsizetype i = 0; i < users.size(); ++i) {
            clients.push_back(std::make_unique<RawClient>(daemon.port()));
            EXPECT_TRUE(clients.back()->greet());
        }
        for (qsizetype i = 0; i < users.size(); ++i)
            clients[std::size_t(i)]->send(RawClient::request(
                1, protocol::Operation::SignOn,
                protocol::encode(appserver::SignOn{users[i], QStringLiteral("adivinanza"), 1}),
                std::chrono::seconds(3)));
        Answers answers;
        for (const auto& client : clients) {
            const auto reply = client->receive();
            EXPECT_TRUE(reply);
            if (!reply)
                continue;
            const auto failure = protocol::decodeReply(*reply).failure;
            EXPECT_TRUE(failure);
            if (!failure)
                continue;
            EXPECT_EQ(failure->kind, appserver::Error::Kind::Auth);
            if (failure->message == QStringLiteral("Usuario o contraseña incorrectos."))
                ++answers.checked;
            else if (failure->message == QStringLiteral("Demasiados intentos de inicio de sesión; "
                                                        "vuelva a intentarlo más tarde."))
                ++answers.throttled;
            else
                ADD_FAILURE() << failure->message.toStdString();
        }
        return answers;
    }
};

TEST_F(ParallelGuessingTest, GuessesForOneUserSentTogetherAreCheckedOneTurnAtATime) {
    startDaemon({}, false);
    // Turns at 0, 0.25 and 1.25 s; the next, at 5.25 s, is past the deadline.
    const Answers answers = guessTogether(QStringList(16, QStringLiteral("ANA")));
    EXPECT_GE(answers.checked, 1);
    EXPECT_LE(answers.checked, 3);
    EXPECT_EQ(answers.checked + answers.throttled, 16);
}

TEST_F(ParallelGuessingTest, GuessesForManyUsersFromOneAddressGetFiveChecksAtOnce) {
    startDaemon({}, false);
    QStringList users;
    for (int i = 0; i < 32; ++i)
        users << QStringLiteral("U%1").arg(i);
    const Answers answers = guessTogether(users);
    EXPECT_GE(answers.checked, 1);
    EXPECT_LE(answers.checked, 5);
    EXPECT_EQ(answers.checked + answers.throttled, 32);
}

} // namespace
