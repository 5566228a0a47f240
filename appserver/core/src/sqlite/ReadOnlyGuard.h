// Engine-level restrictions that keep a SQLite connection to single read-only statements that
// see only the rows of their session.
#pragma once

#include <QByteArray>
#include <QSet>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {
struct Identity;
}

namespace appserver::sqlite {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};

// What the engine's callbacks on a guarded connection know.
struct ReadGuard {
    // Set whenever the authorizer refuses an action: what it refused, and the table or function.
    enum class Denial { None, Action, Read, Function };
    Denial denied = Denial::None;
    QByteArray deniedName;
    const Identity* who = nullptr; // the session of the running statement; none sees no rows
    QSet<QByteArray> tables;       // upper-case names of the tables statements read directly
    QSet<QByteArray> shadowed;     // tables read only through the temporary view of that name
    // Names the views that alone read the shadowed tables. Random, and never shown to a
    // statement, so that no statement can name a common table expression after one.
    QByteArray filterPrefix;
    int schemaVersion = -1; // of the main schema the two sets were made for
    // Reads the main schema's version before every client statement; prepared once.
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> versionQuery;
    bool internal = false; // the server's own statements that keep the sets up to date
};

// The sign-on tables hold password hashes and the history is read through the server only, for
// the session's companies; no client statement may read them.
bool secretTable(const char* table);

// Makes `db` refuse, at prepare time, every action but reading the guard's tables (the shadowed
// ones only through their views), the main schema's description, and calling functions of a
// fixed list: no writes, schema changes, PRAGMA, ATTACH, transactions, extension loading or
// functions that reach the connection's or the process's state.
void restrictToReading(sqlite3* db, ReadGuard& guard);

} // namespace appserver::sqlite
