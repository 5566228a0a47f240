// The application server on a SQLite database file.
#pragma once

#include <appserver/SessionServer.h>

#include <memory>

namespace appserver {

// Opens an existing database file; throws Error when it is missing, unreadable, not a database
// or of another version of the schema. Requests are served one at a time.
std::shared_ptr<SessionServer> openSqliteServer(const QString& path);

} // namespace appserver
