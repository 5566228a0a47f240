// Tells a Quendal database file from anything else before the server opens it for writing.
#pragma once

#include <appserver/AppServer.h>

#include <QString>

namespace appserver::sqlite {

// Returns `path` when it names a SQLite file that holds the Quendal tables and may be written.
// Throws Error(Database) with a message for the user when it is missing, a folder, unreadable,
// empty, not SQLite, read-only, damaged or of another application. Reads only: the file is never
// changed and nothing is left beside it.
const QString& requireQuendalFile(const QString& path);

// The refusal of a database that cannot be written, naming the fix.
Error readOnlyDatabase(const QString& path);

} // namespace appserver::sqlite
