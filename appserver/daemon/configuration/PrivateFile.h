// Checks that a file the daemon keeps secrets in is closed to other users.
#pragma once

#include <QString>

namespace appserver::daemon {

// Whether only the owner of `path` may read or change it; or, when root owns it, also the group
// of the service running this program (as the package installs the settings), which may read it
// but not change it. Looks with stat() and never opens it: closing a database file's descriptor
// would drop SQLite's locks. A file that does not exist is closed.
bool closedToOthers(const QString& path);

// Throws ConfigError, naming the file and the fix, when `path` is not closed to others. `what`
// names it in the message ("la clave TLS").
void requirePrivateFile(const QString& path, const QString& what);

struct DatabaseConfig;
// The same for a SQLite database and its log files; nothing for PostgreSQL.
void requirePrivateDatabase(const DatabaseConfig& config);

} // namespace appserver::daemon
