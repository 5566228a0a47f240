#include "ReadOnlyGuard.h"

#include <sqlite3.h>

#include <array>
#include <string_view>

namespace appserver::sqlite {
namespace {

// Functions that compute from their arguments alone (and the clock): everything a query needs,
// nothing that reads or changes the connection (changes, last_insert_rowid), loads code
// (load_extension) or hands out pointers (fts3_tokenizer).
// clang-format off
constexpr auto allowedFunctions = std::to_array<std::string_view>({
    // core
    "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif",
    "instr", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
    "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign",
    "soundex", "sqlite_version", "substr", "substring", "trim", "typeof", "unhex", "unicode",
    "unlikely", "upper", "zeroblob",
    // date and time
    "current_date", "current_time", "current_timestamp", "date", "datetime", "julianday",
    "strftime", "time", "timediff", "unixepoch",
    // aggregates and windows
    "avg", "count", "cume_dist", "dense_rank", "first_value", "group_concat", "lag", "last_value",
    "lead", "nth_value", "ntile", "percent_rank", "rank", "row_number", "string_agg", "sum",
    "total",
    // mathematics
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
    "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power",
    "radians", "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
    // JSON values
    "json", "json_array", "json_array_length", "json_extract", "json_group_array",
    "json_group_object", "json_insert", "json_object", "json_patch", "json_quote", "json_remove",
    "json_replace", "json_set", "json_type", "json_valid",
    // the row filter of the shadowing views
    "quendal_visible_company", "quendal_visible_user",
});
// clang-format on

// The main schema's description tells tables, not their rows.
constexpr auto schemaTables = std::to_array<std::string_view>({"sqlite_master", "sqlite_schema"});

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, const char* name) {
    for (const std::string_view candidate : names)
        if (sqlite3_stricmp(name, candidate.data()) == 0)
            return true;
    return false;
}

// Tables the engine provides: statistics, descriptions, page and statement lists, pragmas.
bool engineTable(const char* table) {
    return sqlite3_strnicmp(table, "sqlite_", 7) == 0 ||
           sqlite3_strnicmp(table, "pragma_", 7) == 0 || sqlite3_stricmp(table, "dbstat") == 0;
}

// `view` names the innermost view or common table expression through which the table is read,
// null for the statement itself. `database` is null for a common table expression and for a
// table named without a schema whose columns the statement does not read (count(*)): the
// reads inside an expression are checked on their own, so only the engine's tables are refused
// there. Statements cannot create anything, so everything in the temporary schema is the
// server's: the views that shadow tables and the filtering views that alone may read them; the
// temporary schema's own description is not shown, since it names the filtering views.
bool readable(const ReadGuard& guard, const char* table, const char* database, const char* view) {
    if (!table || secretTable(table))
        return false;
    if (!database)
        return !engineTable(table) || listed(schemaTables, table);
    if (sqlite3_stricmp(database, "temp") == 0)
        return !engineTable(table);
    if (sqlite3_stricmp(database, "main") != 0)
        return false;
    const QByteArray name = QByteArray(table).toUpper();
    if (guard.shadowed.contains(name))
        return view && (guard.filterPrefix + table).compare(view, Qt::CaseInsensitive) == 0;
    return guard.tables.contains(name) || listed(schemaTables, table);
}

int authorize(void* state, int action, const char* detail1, const char* detail2,
              const char* database, const char* view) {
    auto& guard = *static_cast<ReadGuard*>(state);
    using Denial = ReadGuard::Denial;
    if (guard.internal)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_READ:
        if (readable(guard, detail1, database, view))
            return SQLITE_OK;
        guard.denied = Denial::Read;
        guard.deniedName = detail1;
        return SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: // WITH RECURSIVE only reads; runaway ones meet the deadline
        return SQLITE_OK;
    case SQLITE_FUNCTION: // detail2 is the function's name
        if (detail2 && listed(allowedFunctions, detail2))
            return SQLITE_OK;
        guard.denied = Denial::Function;
        guard.deniedName = detail2;
        return SQLITE_DENY;
    default:
        guard.denied = Denial::Action;
        return SQLITE_DENY;
    }
}

} // namespace

bool secretTable(const char* table) {
    return table &&
           (sqlite3_stricmp(table, "GN_USUAR") == 0 || sqlite3_stricmp(table, "GN_USEMP") == 0 ||
            sqlite3_stricmp(table, "GN_HISTO") == 0);
}

void restrictToReading(sqlite3* db, ReadGuard& guard) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, &authorize, &guard);
}

} // namespace appserver::sqlite
