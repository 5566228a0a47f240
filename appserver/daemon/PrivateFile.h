// Checks that a file the daemon keeps secrets in is closed to other users.
#pragma once

#include <QString>

namespace appserver::daemon {

// Throws ConfigError, naming the file and the fix, when a user other than its owner may read or
// change `path`; the members of its group may only when it is the daemon's own group. Looks with
// stat() and never opens it: closing a database file's descriptor would drop SQLite's locks. A
// file that does not exist passes; whoever opens it says so. `what` names it in the message
// ("la clave TLS").
void requirePrivateFile(const QString& path, const QString& what);

struct BackEndConfig;
// The same for a SQLite database and its log files; nothing for PostgreSQL.
void requirePrivateDatabase(const BackEndConfig& config);

} // namespace appserver::daemon
