// Client statements on PostgreSQL may only read: the reader's grants and a read-only
// transaction refuse everything else, and the engine cancels runaway queries.
#include "PostgresFixture.h"
#include "StatementBounds.h"
#include "postgres/PostgresErrors.h"

#include <QElapsedTimer>

#include <pq/Connect.h>

#include <vector>

using appserver::Error;

namespace {

class PostgresReadOnlyTest : public PostgresFixture {
protected:
    // The first row, with a cursor for the rest that holds its transaction until it is dropped.
    appserver::BatchedResult openBatched(const QString& provider, const QString& sql,
                                         const appserver::Params& params = {}) {
        return server->openBatched(kServer, provider, sql, params, 1);
    }
};

TEST_F(PostgresReadOnlyTest, StatementsThatWouldChangeAnythingAreRefusedAndChangeNothing) {
    const struct {
        const char* provider;
        const char* sql;
    } cases[] = {
        {"DtsPTemporal", "UPDATE RL_EMTAL SET COD_TALL = 'XL'"},
        {"DtsPTemporal", "DELETE FROM RL_EMTAL"},
        {"DtsPTemporal", "INSERT INTO GN_NOTAS (FORMA, COD_USUA) VALUES ('a', 'b')"},
        {"DtsPTemporal", "WITH X AS (DELETE FROM RL_EMTAL RETURNING *) SELECT count(*) FROM X"},
        {"DtsPTemporal", "WITH X AS (UPDATE GN_EMPRE SET NOM_EMPR = 'X' RETURNING 1) SELECT * "
                         "FROM X"},
        {"DtsPTemporal", "SELECT 1; DELETE FROM RL_EMTAL"},
        {"DtsPTemporal", "SELECT 1;\nSELECT 2"},
        {"DtsPTemporal", "SELECT * FROM RL_EMTAL FOR UPDATE"},
        {"DtsPTemporal", "CREATE TABLE X (A INTEGER)"},
        {"DtsPTemporal", "CREATE TEMP TABLE X (A INTEGER)"},
        {"DtsPTemporal", "SELECT * INTO X FROM RL_EMTAL"},
        {"DtsPTemporal", "DROP TABLE RL_EMTAL"},
        {"DtsPTemporal", "TRUNCATE RL_EMTAL"},
        {"DtsPTemporal", "COPY RL_EMTAL FROM STDIN"},
        {"DtsPTemporal", "COPY RL_EMTAL TO STDOUT"},
        {"DtsPTemporal", "SET statement_timeout = 0"},
        {"DtsPTemporal", "PREPARE quendal_1 AS SELECT 1"},
        // The statements the server runs around each client statement are prepared once.
        {"DtsPTemporal", "DEALLOCATE quendal_rollback"},
        {"DtsPTemporal", "DEALLOCATE ALL"},
        {"DtsPTemporal", "DO $$ BEGIN DELETE FROM RL_EMTAL; END $$"},
        {"DtsPTemporal", "   "},
        {"DtsPRlEmtal", "DELETE FROM RL_EMTAL"},
        {"DtsPGeneral", "UPDATE GN_EMPRE SET NOM_EMPR = 'X'"},
        {"DtsPBiPrtal", "SELECT * FROM BI_PRTAL; DROP TABLE BI_PRTAL"},
        {"DtsPNomTalpren", "INSERT INTO BI_PRTAL VALUES (1, 1, 'S', 'X')"},
    };
    const QString before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString message = errorOf(Error::Kind::Refused, [&] {
            open(QString::fromLatin1(c.provider), QString::fromUtf8(c.sql));
        });
        EXPECT_FALSE(message.isEmpty());
        // Read in batches, the statement is a cursor's.
        errorOf(Error::Kind::Refused,
                [&] { openBatched(QString::fromLatin1(c.provider), QString::fromUtf8(c.sql)); });
        // The connection serves the next statement, whatever the refused one left behind.
        ASSERT_EQ(open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS UNO"))
                      .rows.value(0)
                      .value(0)
                      .toInt(),
                  1);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PostgresReadOnlyTest, RefusalsSayWhy) {
    EXPECT_EQ(errorOf(Error::Kind::Refused,
                      [&] {
                          open(QStringLiteral("DtsPTemporal"),
                               QStringLiteral("WITH X AS (DELETE FROM RL_EMTAL RETURNING *) "
                                              "SELECT * FROM X"));
                      }),
              QStringLiteral("La sentencia fue rechazada: este proveedor solo admite consultas "
                             "de lectura (SELECT)."));
    EXPECT_EQ(errorOf(Error::Kind::Refused,
                      [&] {
                          open(QStringLiteral("DtsPTemporal"),
                               QStringLiteral("SELECT 1; SELECT 2"));
                      }),
              QStringLiteral("La sentencia fue rechazada: solo se admite una sentencia por "
                             "consulta."));
}

TEST_F(PostgresReadOnlyTest, TrailingSemicolonsBlanksAndCommentsAreNotASecondStatement) {
    for (const QString& sql :
         {QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 1 ;  \r\n"),
          QStringLiteral("SELECT 1; -- fin"), QStringLiteral("SELECT 1; /* fin */ ;")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(open(QStringLiteral("DtsPTemporal"), sql).rows.size(), 1);
    }
}

TEST_F(PostgresReadOnlyTest, RunawayQueryIsCancelledByTheEngineAndTheServerCarriesOn) {
    const QString before = snapshot();
    QElapsedTimer clock;
    clock.start();
    const QString message = errorOf(Error::Kind::Timeout, [&] {
        open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT pg_sleep(10)"));
    });
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(message, QStringLiteral("La consulta superó el tiempo máximo de 0.3 segundos y fue "
                                      "cancelada."));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT count(*) FROM RL_EMTAL"))
                  .rows[0][0]
                  .toInt(),
              300);
}

TEST_F(PostgresReadOnlyTest, WhatAQueryChangesOnTheSideDoesNotOutliveIt) {
    // Functions that create large objects or take advisory locks are reads to the engine; the
    // rollback after every client statement takes their effects away again, and the locks are
    // released with it. Settings cannot even be changed.
    for (const char* setting : {"statement_timeout", "default_transaction_read_only"})
        errorOf(Error::Kind::Refused, [&] {
            open(QStringLiteral("DtsPTemporal"),
                 QStringLiteral("SELECT set_config(:NAME, :VALUE, false) AS V"),
                 {{"NAME", QString::fromLatin1(setting)}, {"VALUE", QStringLiteral("0")}});
        });
    EXPECT_EQ(open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT lo_create(0) AS L"))
                  .rows.size(),
              1);
    errorOf(Error::Kind::Timeout,
            [&] { open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT pg_sleep(10)")); });
    errorOf(Error::Kind::Refused,
            [&] { open(QStringLiteral("DtsPTemporal"), QStringLiteral("DELETE FROM GN_NOTAS")); });
    EXPECT_EQ(open(QStringLiteral("DtsPTemporal"),
                   QStringLiteral("SELECT pg_advisory_lock(7) IS NULL AS L, "
                                  "pg_advisory_lock_shared(8) IS NULL AS M"))
                  .rows.size(),
              1);
    // So do a cursor's, once it is dropped, read to its end or not.
    for (const char* sql : {"SELECT pg_advisory_lock(7) IS NULL AS L, lo_create(0) AS O "
                            "FROM generate_series(1, 3)",
                            "SELECT pg_advisory_lock_shared(8) IS NULL AS M"}) {
        appserver::BatchedResult batched =
            openBatched(QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql));
        EXPECT_EQ(batched.first.rows.size(), 1) << sql;
    }
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata"))[0][0].toInt(), 0);
    if (adminLogin().user.isEmpty())
        return;
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"),
                  adminLogin())[0][0]
                  .toInt(),
              0);
}

TEST_F(PostgresReadOnlyTest, StatementsAndResultsAreBoundedBeforeTheyCostMemory) {
    server->setResultLimit(256 * 1024);
    expectStatementsBounded(
        [&](const QString& sql, const appserver::Params& params) {
            return open(QStringLiteral("DtsPGeneral"), sql, params);
        },
        QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM R) "
                       "SELECT X, repeat('x', 200) AS T FROM R"));
}

// libpq refuses some statements itself, before the server sees them: the connection is fine
// and the user hears why.
TEST_F(PostgresReadOnlyTest, ARefusalOfTheDriverIsNotALostConnection) {
    const pq::Connection connection = pq::connect(config.host, config.port, config.database,
                                                  config.reader, config.readerPassword);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    const std::vector<const char*> values(70000, nullptr);
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(connection.get(), "SELECT 1", int(values.size()), nullptr, values.data(),
                     nullptr, nullptr, 0),
        &PQclear);
    const QString message = errorOf(Error::Kind::Refused, [&] {
        appserver::postgres::fail(result.get(), connection.get(), {});
    });
    EXPECT_TRUE(message.contains(QLatin1String("65535"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("perdió"))) << message.toStdString();
}

TEST_F(PostgresReadOnlyTest, ServerRefusesToStartWithAReaderThatCanWrite) {
    appserver::PostgresConfig writable = config;
    writable.reader = config.writer;
    writable.readerPassword = config.writerPassword;
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::makePostgresServer(writable); });
    EXPECT_TRUE(message.contains(QLatin1String("solo pueda leer"))) << message.toStdString();
}

TEST_F(PostgresReadOnlyTest, PasswordHashesStayOutOfClientStatements) {
    EXPECT_FALSE(errorOf(Error::Kind::Refused, [&] {
                     open(QStringLiteral("DtsPGeneral"),
                          QStringLiteral("SELECT HASH FROM GN_USUAR"));
                 }).isEmpty());
    raw(QStringLiteral("GRANT SELECT ON GN_USUAR TO %1").arg(config.reader));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::makePostgresServer(config); });
    EXPECT_TRUE(message.contains(QLatin1String("GN_USUAR"))) << message.toStdString();
}

} // namespace
