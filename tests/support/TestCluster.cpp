/*
 * Finds the PostgreSQL test cluster from a settings file or the environment and prepares its
 * database. testClusterVariables gathers the raw settings, testCluster turns them into a
 * configuration or reports that none is usable, and the rest start from that configuration or from
 * the writer's login taken out of it. A reset drops the tables over a direct libpq connection
 * before the demo data is created again.
 */
#include "TestCluster.h"

#include "pq/Connect.h"

#include <QFile>
#include <QHash>

#include <stdexcept>

QHash<QString, QString> testClusterVariables() {
    QHash<QString, QString> variables;
    const QString file = qEnvironmentVariable("QUENDAL_PG_ENV_FILE");
    if (!file.isEmpty()) {
        QFile env(file);
        // A file that is named but cannot be opened gives an empty map; the environment is not
        // tried instead, so testCluster finds nothing.
        if (!env.open(QIODevice::ReadOnly | QIODevice::Text))
            return variables;
        while (!env.atEnd()) {
            const QString line = QString::fromUtf8(env.readLine()).trimmed();
            // Only the first equals sign divides the line: A=b=c stores b=c under A. Blank lines
            // and lines that begin with the sign are skipped.
            if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0)
                variables.insert(line.left(equals), line.mid(equals + 1));
        }
        return variables;
    }
    for (const char* name :
         {"QUENDAL_PG_HOST", "QUENDAL_PG_PORT", "QUENDAL_PG_DB", "QUENDAL_PG_WRITER",
          "QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER", "QUENDAL_PG_READER_PASSWORD",
          "QUENDAL_PG_ADMIN", "QUENDAL_PG_ADMIN_PASSWORD"})
        if (qEnvironmentVariableIsSet(name))
            variables.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    return variables;
}

namespace {

// The first value of what `sql` returns, as text.
QString scalar(PGconn* connection, const QString& sql) {
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection, sql.toUtf8().constData()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    // DROP TABLE reports PGRES_COMMAND_OK and has no rows, so it passes here and returns an empty
    // string.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(PQresultErrorMessage(result.get()));
    return PQntuples(result.get()) > 0 ? QString::fromUtf8(PQgetvalue(result.get(), 0, 0))
                                       : QString();
}

} // namespace

std::optional<appserver::PostgresConfig> testCluster() {
    const QHash<QString, QString> v = testClusterVariables();
    // Passwords may be missing and then stay empty; a required variable that is set but empty
    // counts as missing.
    for (const char* required : {"QUENDAL_PG_HOST", "QUENDAL_PG_PORT", "QUENDAL_PG_DB",
                                 "QUENDAL_PG_WRITER", "QUENDAL_PG_READER"})
        if (v.value(QString::fromLatin1(required)).isEmpty())
            return std::nullopt;
    appserver::PostgresConfig config;
    config.host = v.value(QStringLiteral("QUENDAL_PG_HOST"));
    config.port = v.value(QStringLiteral("QUENDAL_PG_PORT"));
    config.database = v.value(QStringLiteral("QUENDAL_PG_DB"));
    config.writer = v.value(QStringLiteral("QUENDAL_PG_WRITER"));
    config.writerPassword = v.value(QStringLiteral("QUENDAL_PG_WRITER_PASSWORD"));
    config.reader = v.value(QStringLiteral("QUENDAL_PG_READER"));
    config.readerPassword = v.value(QStringLiteral("QUENDAL_PG_READER_PASSWORD"));
    return config;
}

db::PostgresLogin writerOf(const appserver::PostgresConfig& config) {
    return {config.host, config.port.toInt(), config.database, config.writer,
            config.writerPassword};
}

void dropAllTables(const db::PostgresLogin& owner) {
    const pq::Connection connection = pq::connect(owner.host, QString::number(owner.port),
                                                  owner.database, owner.user, owner.password);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(connection.get()));
    // With no tables string_agg gives NULL, which libpq hands over as an empty text, and nothing
    // is dropped.
    const QString tables =
        scalar(connection.get(), QStringLiteral("SELECT string_agg(quote_ident(tablename), ', ') "
                                                "FROM pg_tables WHERE schemaname = 'public'"));
    // One statement names every table, so tables that reference each other can go together
    // whatever their order.
    if (!tables.isEmpty())
        scalar(connection.get(), QStringLiteral("DROP TABLE %1").arg(tables));
}

void resetDemoDatabase(const appserver::PostgresConfig& config) {
    dropAllTables(writerOf(config));
    db::createDemoDatabase(writerOf(config));
}

void writeDaemonConfig(const QString& path, const appserver::PostgresConfig& config) {
    QFile file(path);
    // Access is narrowed to the owner before the passwords are written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("the daemon's configuration file cannot be written");
    // The last arg call fills %3 to %7 in one pass, so a percent sign and digit inside a password
    // are not taken for a placeholder.
    file.write(QStringLiteral("backend = postgres\npg-host = %1\npg-port = %2\n"
                              "pg-database = %3\npg-writer = %4\npg-reader = %5\n"
                              "pg-writer-password = %6\npg-reader-password = %7\n")
                   .arg(config.host)
                   .arg(config.port)
                   .arg(config.database, config.writer, config.reader, config.writerPassword,
                        config.readerPassword)
                   .toUtf8());
}
