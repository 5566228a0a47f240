// Tells a Quendal database file from anything else before the server opens it for writing.
#pragma once

#include <QString>

namespace appserver::sqlite {

// Returns `path` when it names a SQLite file that holds the Quendal tables. Throws
// Error(Database) with a message for the user when it is missing, a folder, unreadable, empty,
// not SQLite, damaged or of another application. Reads only: the file is never changed.
const QString& requireQuendalFile(const QString& path);

} // namespace appserver::sqlite
