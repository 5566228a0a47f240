// Row-level security on PostgreSQL: a session of company 2 alone sees nothing of company 1 and no
// other user's notes, whatever its statements try, and the server will not start on a reader
// that could see past the policies.
#include "HiddenRowsCases.h"
#include "PostgresFixture.h"

#include <libpq-fe.h>

using appserver::Error;
using appserver::Identity;

namespace {

class PostgresRowSecurityTest : public PostgresFixture {
protected:
    qlonglong countAs(const Identity& who, const QString& sql) {
        return server->sessions()
            .open(who, kServer, QStringLiteral("DtsPGeneral"), sql, {})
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
            return server->sessions().open(who, kServer, QStringLiteral("DtsPGeneral"), sql, {});
        };
    };
    expectRowsHidden(hiddenRowsCases(config.writer), &HiddenRowsCase::postgres, as(luis), as(all));

    const auto companies =
        server->sessions().open(luis, kServer, QStringLiteral("DtsPGnEmpre"), {}, {});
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
        appserver::BatchedResult batched = server->sessions().openBatched(
            who, kServer, QStringLiteral("DtsPGeneral"), companies, {}, 7);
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
    appserver::BatchedResult first = server->sessions().openBatched(
        ana, kServer, QStringLiteral("DtsPGeneral"), companies, {}, 1);
    EXPECT_EQ(read(luis), ofTwo);
    ASSERT_NE(first.rest, nullptr);
    for (const appserver::Row& row : first.rest->next(100000))
        EXPECT_TRUE(row.value(0).toInt() == 1 || row.value(0).toInt() == 2);
}

TEST_F(PostgresRowSecurityTest, ServerRefusesAReaderThatCouldReadThroughAView) {
    // A view reads its tables as its owner, whom the policies do not restrict.
    raw(QStringLiteral("CREATE VIEW TODAS AS SELECT * FROM RL_EMTAL"));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(config); });
    raw(QStringLiteral("DROP VIEW TODAS"));
    EXPECT_TRUE(message.contains(QLatin1String("vista"))) << message.toStdString();
}

// What a superuser grants the reader in the system catalogs (and init takes away) would tell it
// of other sessions' statements and rows: the server will not start on such a reader.
TEST_F(PostgresRowSecurityTest, ServerRefusesAReaderThatCouldReadTheCatalogsStatistics) {
    const db::PostgresLogin admin = adminLogin();
    if (admin.user.isEmpty())
        GTEST_SKIP() << "no administrator for the test cluster";
    const struct {
        const char* grant;
        const char* says;
    } cases[] = {
        {"SELECT ON pg_catalog.pg_stat_activity", "sentencias de otras sesiones"},
        {"EXECUTE ON FUNCTION pg_catalog.pg_stat_get_backend_activity(integer)",
         "sentencias de otras sesiones"},
        {"SELECT (reltuples) ON pg_catalog.pg_class", "estadísticas"},
        {"EXECUTE ON FUNCTION pg_catalog.pg_stat_get_live_tuples(oid)", "estadísticas"},
        {"SELECT ON pg_catalog.pg_locks", "estadísticas"},
        {"EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean)", "cambiar parámetros"},
        {"EXECUTE ON FUNCTION pg_catalog.query_to_xml(text, boolean, boolean, text)",
         "ejecutar otra consulta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grant);
        raw(QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(c.grant), config.reader), admin);
        const QString message =
            errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(config); });
        raw(QStringLiteral("REVOKE %1 FROM %2").arg(QLatin1String(c.grant), config.reader), admin);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("superusuario"))) << message.toStdString();
    }
    EXPECT_NO_THROW(appserver::openPostgresServer(config));
}

// A lookup by key keeps using the primary key's index on a reader connection as the server
// opens it, whatever the policies' conditions around it.
TEST_F(PostgresRowSecurityTest, PointLookupsThroughTheReaderUseTheIndex) {
    raw(QStringLiteral("INSERT INTO RL_EMPLE SELECT 2, G, 'N' || G, 'A' || G "
                       "FROM generate_series(1, 20000) G; ANALYZE RL_EMPLE"));
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 "
                                               "options='-c cpu_operator_cost=0'")
                                    .arg(config.host)
                                    .arg(config.port)
                                    .arg(config.database, config.reader, config.readerPassword)
                                    .toUtf8();
    const std::unique_ptr<PGconn, decltype(&PQfinish)> reader(PQconnectdb(conninfo.constData()),
                                                              &PQfinish);
    ASSERT_EQ(PQstatus(reader.get()), CONNECTION_OK) << PQerrorMessage(reader.get());
    raw(QStringLiteral("INSERT INTO gn_lecto (inicio, pid, cod_usua, tod_visi, empresas) "
                       "VALUES (pg_postmaster_start_time(), %1, 'LUIS', false, '{2}')")
            .arg(PQbackendPID(reader.get())));
    const std::unique_ptr<PGresult, decltype(&PQclear)> plan(
        PQexec(reader.get(), "EXPLAIN SELECT * FROM RL_EMPLE WHERE COD_EMPR = 2 AND COD_EMPL = 77"),
        &PQclear);
    ASSERT_EQ(PQresultStatus(plan.get()), PGRES_TUPLES_OK) << PQerrorMessage(reader.get());
    QString text;
    for (int row = 0; row < PQntuples(plan.get()); ++row)
        text += QString::fromUtf8(PQgetvalue(plan.get(), row, 0)) + QLatin1Char('\n');
    EXPECT_TRUE(text.contains(QLatin1String("Index Scan using rl_emple_pkey")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Index Cond: ((cod_empr = 2) AND (cod_empl = ")))
        << text.toStdString();
}

// The statements one session prepared on the shared reader connection are gone before another
// session's first statement runs there.
TEST_F(PostgresRowSecurityTest, PreparedStatementsStayWithTheSessionThatMadeThem) {
    Identity first = ana, second = ana;
    first.session = 1;
    second.session = 2;
    const QString mine =
        QStringLiteral("SELECT count(*) AS N FROM RL_EMPLE WHERE NOM_EMPL = 'HUELLA'");
    const QString traces = QStringLiteral(
        "SELECT count(*) AS N FROM pg_prepared_statements WHERE statement LIKE '%HUE' || 'LLA%'");
    EXPECT_EQ(countAs(first, mine), 0);
    EXPECT_EQ(countAs(first, traces), 1);
    EXPECT_EQ(countAs(second, traces), 0);
    EXPECT_EQ(countAs(first, traces), 0);
}

} // namespace
