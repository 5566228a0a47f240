/*
 * Builds an application server on PostgreSQL: two logins to the same database, one to write and
 * one to read, go to a back end that the server owns, and the configured statement timeout is
 * applied.
 */
#include "appserver/PostgresServer.h"

#include "CatalogServer.h"
#include "PostgresBackend.h"

namespace appserver {

std::unique_ptr<BoundedAppServer> makePostgresServer(const PostgresConfig& config) {
    const postgres::Login writer{config.host, config.port, config.database, config.writer,
                                 config.writerPassword};
    const postgres::Login reader{config.host, config.port, config.database, config.reader,
                                 config.readerPassword};
    auto server =
        std::make_unique<CatalogServer>(std::make_unique<PostgresBackend>(writer, reader));
    server->setStatementTimeout(config.statementTimeout);
    return server;
}

} // namespace appserver
