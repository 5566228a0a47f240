// Engine-level restrictions that keep a SQLite connection to single read-only statements.
#pragma once

struct sqlite3;

namespace appserver::sqlite {

// Makes `db` refuse, at prepare time, every action but reading tables and calling ordinary
// functions: no writes, schema changes, PRAGMA, ATTACH, transactions or extension loading.
// Each refusal sets *denied, since the engine reports some of them as plain errors.
void restrictToReading(sqlite3* db, bool* denied);

} // namespace appserver::sqlite
