#include "ReadOnlyGuard.h"

#include <sqlite3.h>

#include <cstring>

namespace appserver::sqlite {
namespace {

// The sign-on tables hold password hashes and the history is read through the server only, for
// the user's own companies; no client statement may read them.
bool secretTable(const char* table) {
    return table &&
           (sqlite3_stricmp(table, "GN_USUAR") == 0 || sqlite3_stricmp(table, "GN_USEMP") == 0 ||
            sqlite3_stricmp(table, "GN_HISTO") == 0);
}

bool allowed(int action, const char* detail1, const char* detail2) {
    switch (action) {
    case SQLITE_READ:
        return !secretTable(detail1);
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: // WITH RECURSIVE only reads; runaway ones meet the deadline
        return true;
    case SQLITE_FUNCTION:
        // detail2 is the function name; loading extensions would run foreign code.
        return !detail2 || std::strcmp(detail2, "load_extension") != 0;
    default:
        return false;
    }
}

int authorize(void* denied, int action, const char* detail1, const char* detail2, const char*,
              const char*) {
    if (allowed(action, detail1, detail2))
        return SQLITE_OK;
    *static_cast<bool*>(denied) = true;
    return SQLITE_DENY;
}

} // namespace

void restrictToReading(sqlite3* db, bool* denied) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, &authorize, denied);
}

} // namespace appserver::sqlite
