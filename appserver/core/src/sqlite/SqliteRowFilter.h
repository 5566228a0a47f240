// Temporary views that show a SQLite connection's statements only their session's rows.
#pragma once

struct sqlite3;

namespace appserver::sqlite {

struct ReadGuard;

// Keeps `db` in step with its main schema: when the schema changed since the last call, shadows
// every table that has a COD_EMPR column with a temporary view of the same name that keeps the
// rows of the companies guard.who may use, and every other table with a COD_USUA column with
// one that keeps guard.who's own rows (the trusted local user sees every row). The shadowing
// view reads a second temporary view, named guard.filterPrefix and the table's name, which
// alone reads the table. Records the shadowed tables in guard.shadowed and the remaining,
// directly readable, ones in guard.tables; the sign-on tables are in neither. `db` is a
// query-only connection guarded by `guard`.
void followSchema(sqlite3* db, ReadGuard& guard);

} // namespace appserver::sqlite
