/*
 * Picks the SQLite or PostgreSQL implementation for each thing the daemon needs of its database.
 * Every choice goes through isSqlite, which throws for an unknown engine, so the code after it can
 * take "not SQLite" to mean PostgreSQL.
 */
#include "configuration/ServedDatabase.h"

#include "configuration/PostgresCommits.h"
#include "sign-on/PostgresUserDirectory.h"
#include "sign-on/SqliteUserDirectory.h"

#include <appserver/PostgresServer.h>
#include <appserver/SqliteServer.h>

#include "pq/Connect.h"

#include <QFileInfo>

namespace appserver::daemon {
namespace {

// Being [[noreturn]], it lets isSqlite end without a value on its last path.
[[noreturn]] void unknownEngine(const DatabaseConfig& config) {
    throw Error(Error::Kind::Refused,
                QStringLiteral("Motor de base de datos desconocido: %1 (se admiten sqlite y "
                               "postgres).")
                    .arg(config.kind));
}

} // namespace

// The match is exact, case included: "SQLite" is refused as unknown.
bool isSqlite(const DatabaseConfig& config) {
    if (config.kind == QLatin1String("sqlite"))
        return true;
    if (config.kind == QLatin1String("postgres"))
        return false;
    unknownEngine(config);
}

QString sqlitePath(const DatabaseConfig& config) {
    // A relative path is resolved against the working directory at the time of the call.
    return QFileInfo(config.file).absoluteFilePath();
}

std::shared_ptr<SessionServer> openServer(const DatabaseConfig& config) {
    return isSqlite(config) ? openSqliteServer(sqlitePath(config))
                            : openPostgresServer(config.postgres);
}

std::unique_ptr<UserDirectory> openUsers(const DatabaseConfig& config) {
    if (isSqlite(config))
        return std::make_unique<SqliteUserDirectory>(sqlitePath(config));
    return std::make_unique<PostgresUserDirectory>(config.postgres);
}

QString describe(const DatabaseConfig& config) {
    if (isSqlite(config))
        return QStringLiteral("sqlite %1").arg(sqlitePath(config));
    const PostgresConfig& postgres = config.postgres;
    // One arg() call fills all the places in a single pass, so a "%1" inside a database name stays
    // as it is.
    return QStringLiteral("postgres %1 en %2 (escritor %3, lector %4%5)")
        .arg(postgres.database, pq::servers(postgres.host, postgres.port), postgres.writer,
             postgres.reader,
             postgres.readers == PostgresConfig::Readers::PreferStandby
                 ? QStringLiteral(" en una réplica si la hay")
                 : QString());
}

QString describeDurability(const DatabaseConfig& config) {
    return isSqlite(config) ? QString() : describeCommits(config.postgres);
}

} // namespace appserver::daemon
