// Results opened in batches through the daemon, on SQLite and on PostgreSQL: the rows after the
// first stay with the daemon and come in fetches that each fit in a message, until the cursor
// is given up.
#include "DaemonProcess.h"
#include "EngineDaemons.h"

using appserver::Error;

namespace {

const QString kGeneral = QStringLiteral("DtsPGeneral");
constexpr int kRows = 20000;
// About 400 KB of rows, against messages of 64 KiB.
const QString kNumbered = QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 "
                                         "FROM C WHERE X < %1) SELECT X, 'fila número ' || X AS T "
                                         "FROM C")
                              .arg(kRows);

class RemoteBatchesTest : public EngineDaemons {
protected:
    void SetUp() override {
        EngineDaemons::SetUp();
        if (!IsSkipped())
            port = startDaemon({QStringLiteral("--max-frame"), QStringLiteral("65536")});
    }

    std::unique_ptr<appserver::RemoteAppServer> signedOn() { return EngineDaemons::signedOn(port); }

    appserver::BatchedResult numbered(appserver::AppServer& server, int firstRows = 256) {
        return server.openBatched(kServer, kGeneral, kNumbered, {}, firstRows);
    }

    quint16 port = 0;
};

TEST_P(RemoteBatchesTest, AResultLargerThanAMessageArrivesWholeAndInOrder) {
    const auto remote = signedOn();
    EXPECT_TRUE(errorOf(Error::Kind::Refused, [&] {
                    remote->open(kServer, kGeneral, kNumbered, {});
                }).contains(QLatin1String("65536")));

    appserver::BatchedResult result = numbered(*remote);
    ASSERT_EQ(result.first.columns.size(), 2);
    EXPECT_EQ(result.first.rows.size(), 256);
    ASSERT_NE(result.rest, nullptr);
    QList<appserver::Row> rows = result.first.rows;
    // More rows than one fetch may carry, and than one message holds.
    for (QList<appserver::Row> batch; !(batch = result.rest->next(9000)).isEmpty();) {
        EXPECT_TRUE(batch.size() == 9000 || rows.size() + batch.size() == kRows) << batch.size();
        rows += batch;
    }
    ASSERT_EQ(rows.size(), kRows);
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(rows[i].value(0).toInt(), i + 1) << i;
        ASSERT_EQ(rows[i].value(1).toString(), QStringLiteral("fila número %1").arg(i + 1)) << i;
    }
    EXPECT_TRUE(result.rest->next(10).isEmpty());
    // The connection goes on serving the session.
    EXPECT_EQ(remote->open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {}).rows.size(), 1);
}

TEST_P(RemoteBatchesTest, AResultThatFitsInTheFirstRowsNeedsNoCursor) {
    const auto remote = signedOn();
    const appserver::BatchedResult result = remote->openBatched(
        kServer, kGeneral, QStringLiteral("SELECT 1 AS N UNION ALL SELECT 2"), {}, 256);
    EXPECT_EQ(result.first.rows.size(), 2);
    EXPECT_EQ(result.rest, nullptr);
}

// Every way a cursor ends before its last row, and what a fetch through it says then.
TEST_P(RemoteBatchesTest, ACursorGivenUpSaysSoWhenRead) {
    auto remote = signedOn();
    const auto gone = [](appserver::RowCursor& cursor, Error::Kind kind) {
        return errorOf(kind, [&] { cursor.next(10); });
    };

    // A session keeps four cursors: a fifth gives up the one read longest ago.
    std::vector<appserver::BatchedResult> opened;
    for (int i = 0; i < 5; ++i)
        opened.push_back(numbered(*remote));
    EXPECT_TRUE(
        gone(*opened[0].rest, Error::Kind::NotFound).contains(QLatin1String("vuelva a abrir")));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(opened[size_t(i)].rest->next(10).size(), 10) << i;

    // A new sign-on gives up the cursors that read as the user before.
    remote->signOn({QStringLiteral("ANA"), kPassword, 1});
    EXPECT_TRUE(
        gone(*opened[1].rest, Error::Kind::NotFound).contains(QLatin1String("vuelva a abrir")));

    // A cursor that outlives its server can no longer read.
    appserver::BatchedResult orphan = numbered(*remote);
    remote.reset();
    gone(*orphan.rest, Error::Kind::Transport);
}

// The daemon holds a bounded number of results open for all its sessions together.
TEST_P(RemoteBatchesTest, BeyondTheDaemonsCursorsAResultComesWholeIfItFits) {
    port = startDaemon({QStringLiteral("--max-frame"), QStringLiteral("65536"),
                        QStringLiteral("--max-cursors"), QStringLiteral("1")});
    const auto first = signedOn();
    const auto second = signedOn();
    const QString few =
        QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < "
                       "500) SELECT X FROM C");

    appserver::BatchedResult held = numbered(*first);
    ASSERT_NE(held.rest, nullptr);
    appserver::BatchedResult whole = second->openBatched(kServer, kGeneral, few, {}, 64);
    EXPECT_EQ(whole.first.rows.size(), 500);
    EXPECT_EQ(whole.rest, nullptr);
    EXPECT_TRUE(
        errorOf(Error::Kind::Refused, [&] { numbered(*second); }).contains(QLatin1String("65536")));

    // Read to its end, the first session's result gives its place back.
    while (!held.rest->next(8192).isEmpty()) {
    }
    appserver::BatchedResult batched = second->openBatched(kServer, kGeneral, few, {}, 64);
    EXPECT_EQ(batched.first.rows.size(), 64);
    ASSERT_NE(batched.rest, nullptr);
    EXPECT_EQ(batched.rest->next(1000).size(), 436);
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteBatchesTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
