// Results opened in batches through the daemon, on SQLite and on PostgreSQL: the rows after the
// first stay with the daemon and come in fetches that each fit in a message, until the cursor
// is given up.
#include "DaemonProcess.h"
#include "EngineDaemons.h"

#include <QThread>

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

// Each cursor asks for its next fetch while its rows are read: two cursors read by turns, with
// other calls between, in counts smaller and larger than a fetch, still get every row once and
// in order.
TEST_P(RemoteBatchesTest, CursorsReadByTurnsBetweenOtherCallsKeepTheirOrder) {
    const auto remote = signedOn();
    appserver::BatchedResult results[] = {numbered(*remote, 1), numbered(*remote, 1)};
    std::vector<int> next{2, 2};
    const int counts[] = {1, 7, 3000, 1, 12000};
    for (int step = 0; next[0] <= kRows || next[1] <= kRows; ++step) {
        const std::size_t which = std::size_t(step % 2);
        const QList<appserver::Row> rows =
            results[which].rest->next(counts[std::size_t(step) % std::size(counts)]);
        for (const appserver::Row& row : rows)
            ASSERT_EQ(row.value(0).toInt(), next[which]++) << "cursor " << which;
        ASSERT_FALSE(rows.isEmpty() && next[which] <= kRows) << "cursor " << which;
        EXPECT_EQ(remote->open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {}).rows.size(),
                  1);
    }
    EXPECT_EQ(next, (std::vector<int>{kRows + 1, kRows + 1}));
    EXPECT_TRUE(results[0].rest->next(10).isEmpty());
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

// Requests sent together, more of them than the client writes ahead of the replies: each gets
// its own answer in order, a refused one its own error, a call its arguments back, and a result
// larger than its first rows a cursor that reads on afterwards.
TEST_P(RemoteBatchesTest, RequestsSentTogetherEachGetTheirOwnAnswerInOrder) {
    const auto remote = signedOn();
    const QString counted = QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + "
                                           "1 FROM C WHERE X < :N) SELECT COUNT(*) FROM C");
    std::vector<appserver::BatchRequest> requests;
    for (int i = 1; i <= 150; ++i) {
        if (i % 50 == 0)
            requests.emplace_back(appserver::OpenRequest{
                kServer, kGeneral, QStringLiteral("SELECT * FROM NO_HAY"), {}, 1});
        else
            requests.emplace_back(
                appserver::OpenRequest{kServer, kGeneral, counted, {{QStringLiteral("N"), i}}, 1});
    }
    requests.emplace_back(appserver::CallRequest{
        kServer, QStringLiteral("LeerNotas"), {QStringLiteral("FORMA"), QString()}});
    requests.emplace_back(appserver::OpenRequest{kServer, kGeneral, kNumbered, {}, 10});

    std::vector<appserver::BatchAnswer> answers = remote->batch(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (int i = 1; i <= 150; ++i) {
        const appserver::BatchAnswer& answer = answers[std::size_t(i - 1)];
        if (i % 50 == 0) {
            ASSERT_TRUE(answer.error.has_value()) << i;
            EXPECT_NE(answer.error->kind(), Error::Kind::Transport);
            continue;
        }
        ASSERT_FALSE(answer.error.has_value())
            << i << ": " << answer.error->message().toStdString();
        ASSERT_EQ(answer.opened.first.rows.size(), 1);
        EXPECT_EQ(answer.opened.first.rows[0][0].toInt(), i);
    }
    const appserver::BatchAnswer& notes = answers[150];
    ASSERT_FALSE(notes.error.has_value()) << notes.error->message().toStdString();
    EXPECT_EQ(notes.args.size(), 2);
    appserver::BatchedResult& numberedRows = answers[151].opened;
    ASSERT_EQ(numberedRows.first.rows.size(), 10);
    ASSERT_NE(numberedRows.rest, nullptr);
    qsizetype rows = numberedRows.first.rows.size();
    for (QList<appserver::Row> batch; !(batch = numberedRows.rest->next(5000)).isEmpty();)
        rows += batch.size();
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(
        remote->open(kServer, kGeneral, counted, {{QStringLiteral("N"), 7}}).rows[0][0].toInt(), 7)
        << "the connection serves on";
}

// A change in a batch is applied before the requests after it run, which read what it stored;
// a refused change answers with its own error, and the requests after it are answered still.
TEST_P(RemoteBatchesTest, AChangeSentTogetherIsStoredBeforeTheReadsAfterIt) {
    const auto remote = signedOn();
    const QString kMain = QStringLiteral("DtsPRlEmtal");
    const appserver::ResultSet free = remote->open(
        kServer, kGeneral,
        QStringLiteral("SELECT E.COD_EMPL, T.COD_PREN, T.COD_TALL FROM RL_EMPLE E, BI_PRTAL T "
                       "WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM "
                       "RL_EMTAL A WHERE A.COD_EMPR = 1 AND A.COD_EMPL = E.COD_EMPL AND "
                       "A.COD_PREN = T.COD_PREN) ORDER BY 1, 2 LIMIT 1"),
        {});
    ASSERT_EQ(free.rows.size(), 1);
    const QVariantMap row{{QStringLiteral("ACT_USUA"), QStringLiteral("ANA")},
                          {QStringLiteral("ACT_HORA"), QDateTime::currentDateTime()},
                          {QStringLiteral("ACT_ESTA"), QStringLiteral("A")},
                          {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))},
                          {QStringLiteral("COD_EMPL"), free.rows[0][0].toDouble()},
                          {QStringLiteral("COD_PREN"), free.rows[0][1].toDouble()},
                          {QStringLiteral("COD_TALL"), free.rows[0][2]},
                          {QStringLiteral("CAS_CONT"), 3}};
    const appserver::OpenRequest stored{
        kServer,
        kGeneral,
        QStringLiteral("SELECT CAS_CONT FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = :E AND "
                       "COD_PREN = :P"),
        {{QStringLiteral("E"), row.value(QStringLiteral("COD_EMPL"))},
         {QStringLiteral("P"), row.value(QStringLiteral("COD_PREN"))}},
        1};
    const appserver::ApplyRequest insert{kServer, kMain, {appserver::ChangeKind::Insert, {}, row}};
    std::vector<appserver::BatchAnswer> answers = remote->batch({insert, stored, insert, stored});
    ASSERT_EQ(answers.size(), 4);
    ASSERT_FALSE(answers[0].error.has_value()) << answers[0].error->message().toStdString();
    EXPECT_EQ(answers[0].stored.value(QStringLiteral("CAS_CONT")).toInt(), 3);
    ASSERT_FALSE(answers[1].error.has_value()) << answers[1].error->message().toStdString();
    ASSERT_EQ(answers[1].opened.first.rows.size(), 1);
    EXPECT_EQ(answers[1].opened.first.rows[0][0].toInt(), 3);
    ASSERT_TRUE(answers[2].error.has_value());
    EXPECT_EQ(answers[2].error->kind(), Error::Kind::Duplicate);
    EXPECT_FALSE(answers[3].error.has_value());
    EXPECT_EQ(answers[3].opened.first.rows.size(), 1);
}

// A client that opens in batches and reads no further leaves the daemon to read the rest into
// memory, as far as the result limit allows, and to end the cursor's transaction: neither the
// log's checkpoint (SQLite) nor VACUUM (PostgreSQL) waits for the client.
TEST_P(RemoteBatchesTest, AResultLeftUnreadStopsHoldingItsTransactionAndKeepsItsRows) {
    if (GetParam() == Engine::Postgres && administrator().user.isEmpty())
        GTEST_SKIP() << "no administrator for the test cluster";
    // Both read a table, in which their transactions hold a snapshot.
    const auto remote = signedOn();
    const QString assignments = QStringLiteral("SELECT COD_EMPR, COD_EMPL, COD_PREN FROM RL_EMTAL "
                                               "ORDER BY 1, 2, 3");
    const QList<appserver::Row> all = remote->open(kServer, kGeneral, assignments, {}).rows;
    appserver::BatchedResult kept = remote->openBatched(kServer, kGeneral, assignments, {}, 10);
    // Some 500 KB, against the limit of 64 KiB.
    appserver::BatchedResult tooLarge = remote->openBatched(
        kServer, kGeneral,
        QStringLiteral("SELECT A.COD_EMPL, B.COD_PREN FROM RL_EMTAL A CROSS JOIN RL_EMTAL B"), {},
        10);
    ASSERT_NE(kept.rest, nullptr);
    ASSERT_NE(tooLarge.rest, nullptr);
    EXPECT_TRUE(cleanUpHeldBack()) << "the cursors hold no transaction";

    const auto start = std::chrono::steady_clock::now();
    while (cleanUpHeldBack() && std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        QThread::msleep(200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    QList<appserver::Row> rows = kept.first.rows;
    for (QList<appserver::Row> batch; !(batch = kept.rest->next(100)).isEmpty();)
        rows += batch;
    EXPECT_GT(all.size(), 100);
    EXPECT_EQ(rows, all);
    const QString message = errorOf(Error::Kind::Refused, [&] { tooLarge.rest->next(10); });
    EXPECT_TRUE(message.contains(QLatin1String("65536"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("vuelva a abrir"))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteBatchesTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
