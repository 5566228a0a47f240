// Temporary views that show a SQLite connection's statements only their session's rows.
#pragma once

#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver::sqlite {

struct ReadGuard;

// The read transaction in which followSchema found the schema as the guard knows it, held by
// its running version query: the statement run next reads in it, so it sees that schema and
// starts no transaction of its own. Dropping it ends the transaction once no other statement
// of the connection runs.
class SchemaSnapshot {
public:
    explicit SchemaSnapshot(sqlite3_stmt* versionQuery) : versionQuery_(versionQuery) {}
    ~SchemaSnapshot() { end(); }
    SchemaSnapshot(SchemaSnapshot&& other) noexcept
        : versionQuery_(std::exchange(other.versionQuery_, nullptr)) {}
    SchemaSnapshot(const SchemaSnapshot&) = delete;
    SchemaSnapshot& operator=(const SchemaSnapshot&) = delete;
    SchemaSnapshot& operator=(SchemaSnapshot&&) = delete;
    void end();

private:
    sqlite3_stmt* versionQuery_;
};

// Keeps `db` in step with its main schema: when the schema changed since the last call, shadows
// every table that has a COD_EMPR column with a temporary view of the same name that keeps the
// rows of the companies guard.who may use, and every other table with a COD_USUA column with
// one that keeps guard.who's own rows (the trusted local user sees every row). The shadowing
// view reads a second temporary view, named guard.filterPrefix and the table's name, which
// alone reads the table. Records the shadowed tables in guard.shadowed and the remaining,
// directly readable, ones in guard.tables; the sign-on tables are in neither. `db` is a
// query-only connection guarded by `guard`.
[[nodiscard]] SchemaSnapshot followSchema(sqlite3* db, ReadGuard& guard);

} // namespace appserver::sqlite
