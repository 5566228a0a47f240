// What keeps client statements on PostgreSQL to reading beyond what both engines share: the
// reader's grants and settings and libpq's own refusals.
#include "PostgresFixture.h"
#include "postgres/PostgresErrors.h"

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

// A client statement runs alone, in a read-only transaction of its own that commits, under the
// session's timeout: what could outlive it or change those settings is out of the reader's reach,
// read whole or through a cursor.
TEST_F(PostgresReadOnlyTest, WhatAQueryChangesOnTheSideDoesNotOutliveIt) {
    // A read-only transaction is not enough to stop several of these. PostgreSQL lets it take
    // advisory locks, and those taken here belong to the session, so a commit would not release
    // them; pg_notify is delivered at the commit; a logical message with false as its first
    // argument is written without waiting for the transaction. The others create large objects,
    // loosen the session's settings, open a writable transaction, write rows or lock them.
    const char* refused[] = {
        "SELECT pg_advisory_lock(7) IS NULL AS L",
        "SELECT pg_advisory_lock_shared(8) IS NULL AS L",
        "SELECT pg_try_advisory_lock(7, 1) AS L",
        "SELECT pg_try_advisory_lock_shared(9) AS L",
        "SELECT pg_notify('canal', 'mensaje') IS NULL AS N",
        "SELECT lo_create(0) AS O",
        "SELECT lo_from_bytea(0, 'x') AS O",
        "SELECT pg_logical_emit_message(false, 'p', 'm') AS M",
        "SELECT set_config('statement_timeout', '0', false) AS V",
        "SELECT set_config('default_transaction_read_only', 'off', false) AS V",
        "SELECT set_config('transaction_read_only', 'off', true) AS V",
        "SET statement_timeout = 0",
        "RESET statement_timeout",
        "SET default_transaction_read_only = off",
        "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
        "BEGIN TRANSACTION READ WRITE",
        "DELETE FROM GN_NOTAS",
        "SELECT * FROM RL_EMTAL FOR UPDATE",
        "WITH D AS (DELETE FROM GN_NOTAS RETURNING *) SELECT count(*) AS N FROM D",
    };
    // Taken once before the loop and compared once after it, so a change by one of the statements
    // on either path shows up.
    const QString before = snapshot();
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        errorOf(Error::Kind::Refused,
                [&] { open(QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql)); });
        errorOf(Error::Kind::Refused,
                [&] { openBatched(QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql)); });
    }
    EXPECT_EQ(snapshot(), before);
    // Read through a client statement, so the values are those client statements run under.
    // value(0) gives an empty row when nothing comes back, which fails the comparison instead of
    // indexing past the end.
    const auto settings = [&] {
        return open(QStringLiteral("DtsPTemporal"),
                    QStringLiteral("SELECT current_setting('statement_timeout') AS T, "
                                   "current_setting('transaction_read_only') AS R"))
            .rows.value(0);
    };
    // The loop tried to set the timeout to 0 and read-only to off; neither value may have stuck.
    EXPECT_EQ(settings(), (appserver::Row{QStringLiteral("300ms"), QStringLiteral("on")}));
    // Ten seconds against a limit of 300 ms: only the timeout can end this statement with the
    // expected error.
    errorOf(Error::Kind::Timeout,
            [&] { open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT pg_sleep(10)")); });
    // The sleep runs for each of the three rows, so fetching the first row alone already passes
    // the limit.
    errorOf(Error::Kind::Timeout, [&] {
        openBatched(QStringLiteral("DtsPTemporal"),
                    QStringLiteral("SELECT pg_sleep(10) FROM generate_series(1, 3)"));
    });
    // A new timeout reaches the session before its next statement.
    server->sessions().setStatementTimeout(std::chrono::milliseconds(250));
    EXPECT_EQ(settings().value(0), QStringLiteral("250ms"));
    // Each large object has one row in this catalog, so zero means neither lo_create nor
    // lo_from_bytea left anything.
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata"))[0][0].toInt(), 0);
    // Without an administrator the test ends here and still counts as passed, since the checks
    // above have already run.
    if (adminLogin().user.isEmpty())
        return;
    // pg_locks covers the whole cluster, so this count also includes advisory locks that other
    // programs hold there at the time.
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"),
                  adminLogin())[0][0]
                  .toInt(),
              0);
}

// What init takes from the reader, given back to it by a superuser: the server will not start.
TEST_F(PostgresReadOnlyTest, ServerRefusesAReaderThatCouldLeaveSomethingBehind) {
    const db::PostgresLogin admin = adminLogin();
    if (admin.user.isEmpty())
        GTEST_SKIP() << "no administrator for the test cluster";
    // The argument types are part of each name because GRANT ON FUNCTION needs them to choose
    // among overloads: pg_advisory_lock, for one, also exists with two integers.
    for (const char* function :
         {"pg_advisory_lock(bigint)", "pg_try_advisory_lock_shared(integer, integer)",
          "pg_notify(text, text)", "lo_create(oid)",
          "pg_logical_emit_message(boolean, text, text)"}) {
        SCOPED_TRACE(function);
        const QString grant =
            QStringLiteral("EXECUTE ON FUNCTION pg_catalog.%1").arg(QLatin1String(function));
        raw(QStringLiteral("GRANT %1 TO %2").arg(grant, config.reader), admin);
        const QString message =
            errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(config); });
        // Taken back before the next grant is made, so each case tests one grant alone and the
        // last start below can succeed.
        raw(QStringLiteral("REVOKE %1 FROM %2").arg(grant, config.reader), admin);
        // The text before the parenthesis is what must appear: pg_notify(text, text) is looked for
        // as pg_notify.
        EXPECT_TRUE(message.contains(QString::fromLatin1(function).section(QLatin1Char('('), 0, 0)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("sobreviviría"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("upgrade"))) << message.toStdString();
    }
    // With each grant revoked the same configuration starts again, which ties the refusals above
    // to the grants alone.
    EXPECT_NO_THROW(appserver::openPostgresServer(config));
}

// libpq refuses some statements itself, before the server sees them: the connection is fine
// and the user hears why.
TEST_F(PostgresReadOnlyTest, ARefusalOfTheDriverIsNotALostConnection) {
    const pq::Connection connection = pq::connect(config.host, config.port, config.database,
                                                  config.reader, config.readerPassword);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    // The protocol counts parameters in 16 bits, so 70000 is above the 65535 that libpq accepts
    // and the call fails without sending anything.
    const std::vector<const char*> values(70000, nullptr);
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(connection.get(), "SELECT 1", int(values.size()), nullptr, values.data(),
                     nullptr, nullptr, 0),
        &PQclear);
    // libpq gives no result here, only a message on the connection. fail therefore gets a null
    // result and must still tell this case from a broken connection.
    const QString message = errorOf(Error::Kind::Refused, [&] {
        appserver::postgres::fail(result.get(), connection.get(), {});
    });
    EXPECT_TRUE(message.contains(QLatin1String("65535"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("perdió"))) << message.toStdString();
}

TEST_F(PostgresReadOnlyTest, ServerRefusesToStartWithAReaderThatCanWrite) {
    // A copy of the configuration whose reader is the writer role, so the login works and only its
    // rights are wrong.
    appserver::PostgresConfig writable = config;
    writable.reader = config.writer;
    writable.readerPassword = config.writerPassword;
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(writable); });
    EXPECT_TRUE(message.contains(QLatin1String("solo pueda leer"))) << message.toStdString();
}

TEST_F(PostgresReadOnlyTest, PasswordHashesStayOutOfClientStatements) {
    EXPECT_FALSE(errorOf(Error::Kind::Refused, [&] {
                     open(QStringLiteral("DtsPGeneral"),
                          QStringLiteral("SELECT HASH FROM GN_USUAR"));
                 }).isEmpty());
    // The same table, now granted to the reader: the refusal moves from the statement to the start
    // of the server, whose message must name the table.
    raw(QStringLiteral("GRANT SELECT ON GN_USUAR TO %1").arg(config.reader));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(config); });
    EXPECT_TRUE(message.contains(QLatin1String("GN_USUAR"))) << message.toStdString();
}

} // namespace
