// What keeps client statements on PostgreSQL to reading beyond what both engines share: the
// reader's grants, the rollback after every statement and libpq's own refusals.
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
        errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(writable); });
    EXPECT_TRUE(message.contains(QLatin1String("solo pueda leer"))) << message.toStdString();
}

TEST_F(PostgresReadOnlyTest, PasswordHashesStayOutOfClientStatements) {
    EXPECT_FALSE(errorOf(Error::Kind::Refused, [&] {
                     open(QStringLiteral("DtsPGeneral"),
                          QStringLiteral("SELECT HASH FROM GN_USUAR"));
                 }).isEmpty());
    raw(QStringLiteral("GRANT SELECT ON GN_USUAR TO %1").arg(config.reader));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(config); });
    EXPECT_TRUE(message.contains(QLatin1String("GN_USUAR"))) << message.toStdString();
}

} // namespace
