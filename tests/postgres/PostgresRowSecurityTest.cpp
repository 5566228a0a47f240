// Row-level security on PostgreSQL: a session of company 2 alone sees nothing of company 1 and no
// other user's notes, whatever its statements try, and the server will not start on a reader
// that could see past the policies.
#include "HiddenRowsCases.h"
#include "PostgresFixture.h"

using appserver::Error;
using appserver::Identity;

namespace {

class PostgresRowSecurityTest : public PostgresFixture {
protected:
    qlonglong countAs(const Identity& who, const QString& sql) {
        return server->open(who, kServer, QStringLiteral("DtsPGeneral"), sql, {})
            .rows.value(0)
            .value(0)
            .toLongLong();
    }
    qlonglong rawCount(const QString& sql) const { return raw(sql).value(0).value(0).toLongLong(); }

    const Identity luis{QStringLiteral("LUIS"), QStringLiteral("U"), {2}};
    const Identity ana{QStringLiteral("ANA"), QStringLiteral("A"), {1, 2}};
};

TEST_F(PostgresRowSecurityTest, ClientStatementsSeeOnlyTheSessionsCompaniesAndNotes) {
    QVariantList note{QStringLiteral("FrmRlEmtal"), QStringLiteral("ADMIN"), QStringLiteral("x")};
    server->call(kServer, QStringLiteral("GuardarNotas"), note);
    raw(QStringLiteral("ANALYZE")); // statistics that would tell the hidden values
    if (adminLogin().user.isEmpty())
        GTEST_SKIP() << "no administrator for the test cluster";
    ASSERT_GT(raw(QStringLiteral("SELECT count(*) FROM pg_stats WHERE tablename = 'rl_emtal'"),
                  adminLogin())
                  .value(0)
                  .value(0)
                  .toInt(),
              0);
    const Identity all{QStringLiteral("ADMIN"), QStringLiteral("A"), {}, true};
    const auto as = [this](const Identity& who) {
        return [this, &who](const QString& sql) {
            return server->open(who, kServer, QStringLiteral("DtsPGeneral"), sql, {});
        };
    };
    expectRowsHidden(hiddenRowsCases(config.writer), &HiddenRowsCase::postgres, as(luis), as(all));

    const auto companies = server->open(luis, kServer, QStringLiteral("DtsPGnEmpre"), {}, {});
    ASSERT_EQ(companies.rows.size(), 1);
    EXPECT_EQ(companies.rows[0][0].toInt(), 2);
}

// Sessions take turns on the server's one reader; each sees its own companies every time.
TEST_F(PostgresRowSecurityTest, SessionsTakingTurnsOnTheReaderEachSeeTheirOwn) {
    const QString all = QStringLiteral("SELECT count(*) FROM RL_EMTAL");
    const qlonglong ofTwo = rawCount(QStringLiteral("SELECT count(*) FROM RL_EMTAL "
                                                    "WHERE COD_EMPR = 2"));
    const qlonglong ofOneAndTwo = rawCount(QStringLiteral("SELECT count(*) FROM RL_EMTAL "
                                                          "WHERE COD_EMPR IN (1, 2)"));
    ASSERT_LT(ofTwo, ofOneAndTwo);
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(countAs(luis, all), ofTwo);
        EXPECT_EQ(countAs(ana, all), ofOneAndTwo);
    }
    EXPECT_EQ(countAs(Identity{QStringLiteral("NADIE"), QStringLiteral("U"), {}}, all), 0);
    // A reader connection the server has not told about sees nothing at all.
    EXPECT_EQ(raw(all, readerLogin()).value(0).value(0).toInt(), 0);
}

// Results read in batches read on connections of their own, which a later session may take
// over; every batch shows only the companies of the session that opened it.
TEST_F(PostgresRowSecurityTest, CursorsTakingTurnsOnTheirConnectionsEachSeeTheirOwn) {
    const QString companies = QStringLiteral("SELECT COD_EMPR FROM RL_EMTAL");
    const auto read = [&](const Identity& who) {
        appserver::BatchedResult batched =
            server->openBatched(who, kServer, QStringLiteral("DtsPGeneral"), companies, {}, 7);
        QList<appserver::Row> rows = batched.first.rows;
        EXPECT_NE(batched.rest, nullptr);
        while (batched.rest) {
            const QList<appserver::Row> more = batched.rest->next(13);
            if (more.isEmpty())
                break;
            rows += more;
        }
        QMap<int, int> seen;
        for (const appserver::Row& row : rows)
            ++seen[row.value(0).toInt()];
        return seen;
    };
    const QMap<int, int> ofTwo{
        {2, int(rawCount(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = 2")))}};
    const QMap<int, int> ofOneAndTwo{
        {1, int(rawCount(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = 1")))},
        {2, ofTwo.value(2)}};
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(read(luis), ofTwo);
        EXPECT_EQ(read(ana), ofOneAndTwo);
    }
    // Two open at once, each on its own connection.
    appserver::BatchedResult first =
        server->openBatched(ana, kServer, QStringLiteral("DtsPGeneral"), companies, {}, 1);
    EXPECT_EQ(read(luis), ofTwo);
    ASSERT_NE(first.rest, nullptr);
    for (const appserver::Row& row : first.rest->next(100000))
        EXPECT_TRUE(row.value(0).toInt() == 1 || row.value(0).toInt() == 2);
}

TEST_F(PostgresRowSecurityTest, ServerRefusesAReaderThatCouldReadThroughAView) {
    // A view reads its tables as its owner, whom the policies do not restrict.
    raw(QStringLiteral("CREATE VIEW TODAS AS SELECT * FROM RL_EMTAL"));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::makePostgresServer(config); });
    raw(QStringLiteral("DROP VIEW TODAS"));
    EXPECT_TRUE(message.contains(QLatin1String("vista"))) << message.toStdString();
}

} // namespace
