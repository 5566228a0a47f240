/*
 * Gives tests direct access to the PostgreSQL test cluster through libpq, next to the server they
 * exercise. Set-up fills `config` from the cluster, recreates the demo data and only then opens
 * the server. The login methods derive a role's credentials from that `config`, and rawQuery()
 * opens a fresh connection with them for each statement, so nothing set in one raw session carries
 * over to the next.
 */
#include "PostgresFixture.h"

#include <QThread>

#include <libpq-fe.h>

#include <array>

namespace {

struct Closer {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

std::unique_ptr<PGconn, Closer> connect(const db::PostgresLogin& login) {
    // These byte arrays own the text that `values` points into, so they have to live until the
    // connection call returns.
    const QByteArray host = login.host.toUtf8(), port = QByteArray::number(login.port),
                     database = login.database.toUtf8(), user = login.user.toUtf8(),
                     password = login.password.toUtf8();
    // Keywords and values are matched by position, and the null at the end of the list tells libpq
    // where to stop.
    const std::array keywords{"host", "port",     "dbname",
                              "user", "password", static_cast<const char*>(nullptr)};
    const std::array values{host.constData(),     port.constData(),
                            database.constData(), user.constData(),
                            password.constData(), static_cast<const char*>(nullptr)};
    // The last argument, 0, keeps libpq from expanding a database name that looks like a
    // connection string. A failed attempt still yields an object that holds the error message and
    // needs PQfinish, so it is owned before its status is checked.
    std::unique_ptr<PGconn, Closer> connection(
        PQconnectdbParams(keywords.data(), values.data(), 0));
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    // Without this, libpq prints the server's notices to stderr among the test output.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

} // namespace

void PostgresFixture::SetUp() {
    const auto cluster = testCluster();
    if (!cluster)
        GTEST_SKIP() << "No PostgreSQL test server: start one with "
                        "scripts/postgres-test-server.sh start and set QUENDAL_PG_ENV_FILE to "
                        "the file it prints (or export the QUENDAL_PG_* variables it holds).";
    config = *cluster;
    config.statementTimeout = std::chrono::milliseconds(300);
    resetDemoDatabase(config);
    server = newServer();
}

void PostgresFixture::dropAllTables() const {
    ::dropAllTables(writerLogin());
}

db::PostgresLogin PostgresFixture::writerLogin() const {
    return writerOf(config);
}

db::PostgresLogin PostgresFixture::readerLogin() const {
    return {config.host, config.port.toInt(), config.database, config.reader,
            config.readerPassword};
}

// The administrator is not part of `config`, so the name and password are looked up in the
// cluster's variables; a missing one comes back as an empty text.
db::PostgresLogin PostgresFixture::adminLogin() const {
    const QHash<QString, QString> cluster = testClusterVariables();
    return {config.host, config.port.toInt(), config.database,
            cluster.value(QStringLiteral("QUENDAL_PG_ADMIN")),
            cluster.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"))};
}

std::shared_ptr<appserver::LocalAppServer> PostgresFixture::newServer() const {
    return std::make_shared<appserver::LocalAppServer>(appserver::openPostgresServer(config));
}

QList<QVariantList> PostgresFixture::raw(const QString& sql, const db::PostgresLogin& login) {
    return rawQuery(sql, login);
}

// `login` should name a database other than `database`: the counting query's own session is listed
// in pg_stat_activity too, so the count would otherwise never fall to 0 and the full 50 waits of
// 100 ms would pass.
void waitUntilUnused(const QString& database, const db::PostgresLogin& login) {
    const QString sessions =
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(database);
    for (int wait = 0; wait < 50 && rawQuery(sessions, login).value(0).value(0).toInt() > 0; ++wait)
        QThread::msleep(100);
}

QList<QVariantList> rawQuery(const QString& sql, const db::PostgresLogin& login) {
    const auto connection = connect(login);
    // Declared after the connection, so the result is cleared before the connection closes. If
    // `sql` holds several statements, PQexec returns only the last one's result.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection.get(), sql.toUtf8().constData()), &PQclear);
    // A command without rows is a success as well and gives an empty list. Any other status marks
    // the test as failed but does not stop it, and the caller gets an empty list.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        ADD_FAILURE() << PQresultErrorMessage(result.get()) << " in " << sql.toStdString();
    QList<QVariantList> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        QVariantList row;
        // PQgetvalue returns an empty string for NULL, so only PQgetisnull can tell the two apart.
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row << (PQgetisnull(result.get(), r, c)
                        ? QVariant()
                        : QVariant(QString::fromUtf8(PQgetvalue(result.get(), r, c))));
        rows << row;
    }
    return rows;
}

// The sorted list of tables is appended so that a created or dropped table changes the text too.
QString PostgresFixture::snapshot() const {
    return tableSnapshot([this](const QString& sql) { return raw(sql); }) +
           raw(QStringLiteral("SELECT string_agg(tablename, ',' ORDER BY tablename) "
                              "FROM pg_tables WHERE schemaname = 'public'"))
               .value(0)
               .value(0)
               .toString();
}
