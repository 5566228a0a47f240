/*
 * Builds a session server on PostgreSQL from one configuration: two logins to the same database,
 * one that writes and one that reads, make the backend of a catalogue server, which gets its
 * statement timeout before it is handed out.
 */
#include "appserver/PostgresServer.h"

#include "CatalogServer.h"
#include "PostgresBackend.h"
#include "PostgresRowSecurity.h"

namespace appserver {

std::shared_ptr<SessionServer> openPostgresServer(const PostgresConfig& config) {
    const postgres::Login writer{config.host, config.port, config.database, config.writer,
                                 config.writerPassword};
    postgres::Login reader{config.host, config.port, config.database, config.reader,
                           config.readerPassword};
    // Only the reader's login changes its target; the writer's keeps the default.
    if (config.readers == PostgresConfig::Readers::PreferStandby)
        reader.target = pq::Target::PreferStandby;
    auto server =
        std::make_shared<CatalogServer>(std::make_unique<PostgresBackend>(writer, reader));
    server->setStatementTimeout(config.statementTimeout);
    return server;
}

QString postgresRowSecurityInstallation() {
    return postgres::RowSecurity::installation();
}

QString postgresRowSecurityRemoval() {
    return postgres::RowSecurity::removal();
}

} // namespace appserver
