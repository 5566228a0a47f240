#include "PostgresFixture.h"

#include <QFile>
#include <QHash>

#include <libpq-fe.h>

#include <array>

namespace {

QHash<QString, QString> clusterVariables() {
    QHash<QString, QString> variables;
    const QString file = qEnvironmentVariable("QUENDAL_PG_ENV_FILE");
    if (!file.isEmpty()) {
        QFile env(file);
        if (!env.open(QIODevice::ReadOnly | QIODevice::Text))
            return variables;
        while (!env.atEnd()) {
            const QString line = QString::fromUtf8(env.readLine()).trimmed();
            if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0)
                variables.insert(line.left(equals), line.mid(equals + 1));
        }
        return variables;
    }
    for (const char* name :
         {"QUENDAL_PG_HOST", "QUENDAL_PG_PORT", "QUENDAL_PG_DB", "QUENDAL_PG_WRITER",
          "QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER", "QUENDAL_PG_READER_PASSWORD"})
        if (qEnvironmentVariableIsSet(name))
            variables.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    return variables;
}

struct Closer {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

std::unique_ptr<PGconn, Closer> connect(const db::PostgresLogin& login) {
    const QByteArray host = login.host.toUtf8(), port = QByteArray::number(login.port),
                     database = login.database.toUtf8(), user = login.user.toUtf8(),
                     password = login.password.toUtf8();
    const std::array keywords{"host", "port",     "dbname",
                              "user", "password", static_cast<const char*>(nullptr)};
    const std::array values{host.constData(),     port.constData(),
                            database.constData(), user.constData(),
                            password.constData(), static_cast<const char*>(nullptr)};
    std::unique_ptr<PGconn, Closer> connection(
        PQconnectdbParams(keywords.data(), values.data(), 0));
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

} // namespace

std::optional<appserver::PostgresConfig> testCluster() {
    const QHash<QString, QString> v = clusterVariables();
    for (const char* required : {"QUENDAL_PG_HOST", "QUENDAL_PG_PORT", "QUENDAL_PG_DB",
                                 "QUENDAL_PG_WRITER", "QUENDAL_PG_READER"})
        if (v.value(QString::fromLatin1(required)).isEmpty())
            return std::nullopt;
    appserver::PostgresConfig config;
    config.host = v.value(QStringLiteral("QUENDAL_PG_HOST"));
    config.port = v.value(QStringLiteral("QUENDAL_PG_PORT")).toInt();
    config.database = v.value(QStringLiteral("QUENDAL_PG_DB"));
    config.writer = v.value(QStringLiteral("QUENDAL_PG_WRITER"));
    config.writerPassword = v.value(QStringLiteral("QUENDAL_PG_WRITER_PASSWORD"));
    config.reader = v.value(QStringLiteral("QUENDAL_PG_READER"));
    config.readerPassword = v.value(QStringLiteral("QUENDAL_PG_READER_PASSWORD"));
    return config;
}

db::PostgresLogin writerOf(const appserver::PostgresConfig& config) {
    return {config.host, config.port, config.database, config.writer, config.writerPassword};
}

namespace {

void dropTables(const db::PostgresLogin& owner) {
    const QString tables =
        rawQuery(QStringLiteral("SELECT string_agg(quote_ident(tablename), ', ') "
                                "FROM pg_tables WHERE schemaname = 'public'"),
                 owner)
            .value(0)
            .value(0)
            .toString();
    if (!tables.isEmpty())
        rawQuery(QStringLiteral("DROP TABLE %1").arg(tables), owner);
}

} // namespace

void resetDemoDatabase(const appserver::PostgresConfig& config) {
    dropTables(writerOf(config));
    db::createDemoDatabase(writerOf(config));
}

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
    dropTables(writerLogin());
}

db::PostgresLogin PostgresFixture::writerLogin() const {
    return writerOf(config);
}

db::PostgresLogin PostgresFixture::readerLogin() const {
    return {config.host, config.port, config.database, config.reader, config.readerPassword};
}

std::shared_ptr<appserver::AppServer> PostgresFixture::newServer() const {
    return appserver::makePostgresServer(config);
}

QList<QVariantList> PostgresFixture::raw(const QString& sql, const db::PostgresLogin& login) const {
    return rawQuery(sql, login);
}

QList<QVariantList> rawQuery(const QString& sql, const db::PostgresLogin& login) {
    const auto connection = connect(login);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection.get(), sql.toUtf8().constData()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        ADD_FAILURE() << PQresultErrorMessage(result.get()) << " in " << sql.toStdString();
    QList<QVariantList> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        QVariantList row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row << (PQgetisnull(result.get(), r, c)
                        ? QVariant()
                        : QVariant(QString::fromUtf8(PQgetvalue(result.get(), r, c))));
        rows << row;
    }
    return rows;
}

QString PostgresFixture::snapshot() const {
    QString text;
    for (const char* table : {"RL_EMTAL", "RL_EMPLE", "BI_PREND", "BI_PRTAL", "GN_NOTAS"}) {
        for (const QVariantList& row :
             raw(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4").arg(table))) {
            for (const QVariant& value : row)
                text += value.toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    text += raw(QStringLiteral("SELECT string_agg(tablename, ',' ORDER BY tablename) "
                               "FROM pg_tables WHERE schemaname = 'public'"))
                .value(0)
                .value(0)
                .toString();
    return text;
}

QVariantMap PostgresFixture::firstAssignment() {
    return firstRow(
        open(QStringLiteral("DtsPRlEmtal"),
             QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_TALL IS NOT NULL "
                            "ORDER BY COD_EMPL, COD_PREN LIMIT 1")));
}

QVariantMap firstRow(const appserver::ResultSet& result) {
    QVariantMap row;
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        row.insert(result.columns.at(i).name, result.rows.value(0).value(i));
    return row;
}
