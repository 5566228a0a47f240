// Translation of SQLite result codes into the errors the server reports to its clients.
#pragma once

#include <QString>

struct sqlite3;

namespace appserver::sqlite {

// Throws the Error (or ConstraintError) for result code `rc` of connection `db`.
[[noreturn]] void fail(sqlite3* db, int rc);

} // namespace appserver::sqlite
