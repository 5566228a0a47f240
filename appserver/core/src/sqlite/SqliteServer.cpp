/*
 * Wraps a SQLite backend for the given path in a CatalogServer, passing on its ownership.
 */
#include "appserver/SqliteServer.h"

#include "CatalogServer.h"
#include "SqliteBackend.h"

namespace appserver {

std::shared_ptr<SessionServer> openSqliteServer(const QString& path) {
    return std::make_shared<CatalogServer>(std::make_unique<SqliteBackend>(path));
}

} // namespace appserver
