// PostgreSQL's own programs for a copy of a database: pg_dump and pg_restore.
#pragma once

#include <db/DemoData.h>

#include <QStringList>

namespace appserver::daemon {

// Runs the newest installed `program` (pg_dump or pg_restore) to its end as the user of `login`
// on its server, with `arguments` after the connection's. The password reaches the program in
// its environment, which only its user can read, never on its command line. Throws Error with
// the program's own explanation when it cannot be found, cannot start or fails.
void runPostgresTool(const QString& program, const db::PostgresLogin& login,
                     const QStringList& arguments);

} // namespace appserver::daemon
