// Sessions served in parallel by the daemon, on SQLite and on PostgreSQL: a slow statement holds
// up nobody else, one session's requests keep their order, and two daemons on one database
// neither lose nor double a change.
#include "ConflictingWrites.h"
#include "EngineDaemons.h"
#include "PostgresFixture.h"
#include "RawClient.h"

#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>

#include <QElapsedTimer>

#include <thread>

using appserver::Error;
namespace protocol = appserver::protocol;

namespace {

const QString kGeneral = QStringLiteral("DtsPGeneral");

class ParallelSessionsTest : public EngineDaemons {
protected:
    // A statement that runs until its timeout stops it.
    QString endless() const {
        return GetParam() == Engine::Sqlite
                   ? QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 "
                                    "FROM C) SELECT COUNT(*) FROM C")
                   : QStringLiteral("SELECT pg_sleep(60)");
    }
};

TEST_P(ParallelSessionsTest, OneSlowStatementHoldsUpNobodyElse) {
    addUser(QStringLiteral("LUIS"));
    const quint16 port =
        startDaemon({QStringLiteral("--statement-timeout"), QStringLiteral("60000"),
                     QStringLiteral("--workers"), QStringLiteral("2")});
    const auto victim = signedOn(port);
    std::atomic<bool> slowSent = false, slowRunning = true;
    std::thread slowCall([&] {
        const auto slow = signedOn(port, false, QStringLiteral("LUIS"));
        slow->setCallTimeout(std::chrono::milliseconds(3000));
        slowSent = true;
        errorOf(Error::Kind::Timeout, [&] { slow->open(kServer, kGeneral, endless(), {}); });
        slowRunning = false;
        // The call's deadline cut the statement short on the engine too: had it run on to the
        // statement timeout, the session's next request would wait for it.
        slow->setCallTimeout(std::chrono::milliseconds(2500));
        EXPECT_EQ(slow->open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {}).rows.size(),
                  1);
    });
    while (!slowSent)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the slow call has started
    for (int read = 0; read < 20; ++read)
        EXPECT_EQ(victim->open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {}).rows.size(),
                  1);
    EXPECT_TRUE(slowRunning); // all twenty were answered while the slow statement ran
    slowCall.join();
}

TEST_P(ParallelSessionsTest, RequestsOfOneSessionAreAnsweredInTheirOrder) {
    RawClient client(startDaemon());
    ASSERT_TRUE(client.signOn({QStringLiteral("ANA"), kPassword, 1}));

    // Saves and reads of the same note, sent together: each read sees the save before it.
    QByteArray burst;
    for (quint64 i = 1; i <= 4; ++i) {
        const QVariantList save{QStringLiteral("F"), QStringLiteral("ANA"),
                                QStringLiteral("nota %1").arg(i)};
        burst += RawClient::request(2 * i, protocol::Operation::Call,
                                    protocol::encode(protocol::CallArguments{
                                        kServer, QStringLiteral("GuardarNotas"), save}));
        burst += RawClient::request(2 * i + 1, protocol::Operation::Call,
                                    protocol::encode(protocol::CallArguments{
                                        kServer, QStringLiteral("LeerNotas"),
                                        QVariantList{QStringLiteral("F"), QStringLiteral("ANA")}}));
    }
    client.send(burst);
    for (quint64 id = 2; id <= 9; ++id) {
        const auto message = client.receive();
        ASSERT_TRUE(message);
        const protocol::Reply reply = protocol::decodeReply(*message);
        ASSERT_EQ(reply.id, id);
        ASSERT_FALSE(reply.failure) << reply.failure->message.toStdString();
        if (id % 2 == 1) {
            EXPECT_EQ(protocol::decodeCallResult(reply.result).value,
                      QVariant(QStringLiteral("nota %1").arg(id / 2)));
        }
    }
}

TEST_P(ParallelSessionsTest, TwoDaemonsOnOneDatabaseNeitherLoseNorDoubleAChange) {
    const QList<quint16> ports{startDaemon(), startDaemon()};
    const auto direct = this->direct();
    const QList<QVariantMap> rows = contestedRows(*direct, 3);
    constexpr int clients = 12, updates = 40;
    const WriteCounts counts = updateConcurrently(
        rows, clients, updates, [&](int client) { return signedOn(ports[client % 2]); });
    EXPECT_GT(counts.conflicts, 0); // the clients did get in each other's way
    expectNothingLostOrDoubled(*direct, rows, counts, qint64(clients) * updates);
}

INSTANTIATE_TEST_SUITE_P(Engines, ParallelSessionsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
