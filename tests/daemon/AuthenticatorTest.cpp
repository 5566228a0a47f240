// The authenticator against the users of a real SQLite database: what a guess learns, and which
// identity a sign-on gets.
#include "sign-on/Authenticator.h"
#include "sign-on/Passwords.h"
#include "sign-on/SqliteUserDirectory.h"

#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using appserver::Error;
using appserver::daemon::Authenticator;
using appserver::daemon::SqliteUserDirectory;
using appserver::daemon::UserRecord;

const QString kPassword = QStringLiteral("Clave-Secreta-Ñ1");

class AuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString database = dir.filePath(QStringLiteral("quendal.db"));
        // The database must exist before the user directory opens it and saves a user into it.
        db::createDemoDatabase(database);
        auto users = std::make_unique<SqliteUserDirectory>(database);
        users->save(UserRecord{QStringLiteral("ANA"),
                               appserver::daemon::passwords::hash(kPassword),
                               QStringLiteral("S"),
                               {1, 2}});
        // The authenticator takes over the directory. It sits in an optional because it can only
        // be built once the database is ready.
        authenticator.emplace(std::move(users));
    }

    // The message of the refusal of `credentials`.
    QString refusal(const appserver::SignOn& credentials) {
        try {
            authenticator->signOn(credentials);
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), Error::Kind::Auth);
            return error.message();
        }
        // Reached only when the sign-on succeeds, which fails the test.
        ADD_FAILURE() << "signed on";
        return {};
    }

    // Declared before the authenticator and so destroyed after it: the directory is deleted only
    // when nothing uses the database any more.
    QTemporaryDir dir;
    std::optional<Authenticator> authenticator;
};

TEST_F(AuthenticatorTest, AGuessLearnsNothingButThatItWasWrong) {
    const QString wrong = QStringLiteral("Usuario o contraseña incorrectos.");
    // Wrong letter case, unknown user, empty password and forbidden company must all give one
    // message, so the answer does not tell which part was wrong.
    const std::vector<appserver::SignOn> guesses{
        {QStringLiteral("ANA"), QStringLiteral("clave-secreta-ñ1"), 1},
        {QStringLiteral("NADIE"), kPassword, 1},
        {QStringLiteral("ANA"), QString(), 1},
        // A company ANA may not use is not told before the password is right.
        {QStringLiteral("ANA"), QStringLiteral("otra"), 3},
        {QStringLiteral("NADIE"), kPassword, 3},
    };
    for (const appserver::SignOn& guess : guesses)
        EXPECT_EQ(refusal(guess), wrong) << guess.user.toStdString() << " " << guess.company;
    // With the right password the same company 3 is named in the refusal.
    EXPECT_EQ(refusal({QStringLiteral("ANA"), kPassword, 3}),
              QStringLiteral("El usuario ANA no tiene acceso a la empresa 3."));
}

TEST_F(AuthenticatorTest, TheIdentityIsTheStoredOne) {
    const appserver::Identity identity =
        authenticator->signOn({QStringLiteral("ANA"), kPassword, 2});
    EXPECT_EQ(identity.user, QStringLiteral("ANA"));
    EXPECT_EQ(identity.userType, QStringLiteral("S"));
    // The identity lists both stored companies, not just the 2 asked for at sign-on.
    EXPECT_EQ(identity.companies, (QList<int>{1, 2}));
}

} // namespace
