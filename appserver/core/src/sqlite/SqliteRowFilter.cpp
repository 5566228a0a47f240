/*
 * Keeps a connection's temporary views in step with its main schema, so that a table with a
 * COD_EMPR or COD_USUA column shows only the rows its session may see. followSchema compares the
 * schema version with the one recorded in the guard; when they differ it makes the views and looks
 * again. The views call two SQL functions that find the session through the guard at each call, so
 * a change of session needs no new views, but the guard must outlive their registration. The
 * version query is left running for the caller.
 */
#include "SqliteRowFilter.h"

#include "ReadOnlyGuard.h"
#include "SqliteErrors.h"

#include <appserver/SessionServer.h>

#include <sqlite3.h>

#include <QMap>
#include <QRandomGenerator>

namespace appserver::sqlite {
namespace {

const Identity* session(sqlite3_context* context) {
    return static_cast<const ReadGuard*>(sqlite3_user_data(context))->who;
}

// A NULL company is hidden from every session without asking mayUse, and without a session nothing
// shows.
void visibleCompany(sqlite3_context* context, int, sqlite3_value** values) {
    const Identity* who = session(context);
    const bool visible = who && sqlite3_value_type(values[0]) != SQLITE_NULL &&
                         who->mayUse(sqlite3_value_int(values[0]));
    sqlite3_result_int(context, visible ? 1 : 0);
}

// The trusted session sees rows with a NULL user too; for the others the match is exact, so ANA
// does not see the rows of ana.
void visibleUser(sqlite3_context* context, int, sqlite3_value** values) {
    const Identity* who = session(context);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const bool visible = who && (who->trusted || (text && who->user == QString::fromUtf8(text)));
    sqlite3_result_int(context, visible ? 1 : 0);
}

void exec(sqlite3* db, const QByteArray& sql) {
    if (const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        fail(db, rc);
}

QByteArray quoted(const QByteArray& name) {
    return '"' + QByteArray(name).replace('"', "\"\"") + '"';
}

// Upper-case column names of each table of the main schema, by table name as stored.
QMap<QByteArray, QSet<QByteArray>> tableColumns(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    // The backslash keeps LIKE from taking the underscore as any character, so only names that
    // begin with sqlite_ are left out.
    const char* sql = "SELECT m.name, upper(p.name) FROM main.sqlite_schema m "
                      "JOIN pragma_table_info(m.name, 'main') p "
                      "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    if (const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr); rc != SQLITE_OK)
        fail(db, rc);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    QMap<QByteArray, QSet<QByteArray>> columns;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        columns[reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))].insert(
            reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
    // A loop cut short by an error must not pass for a complete list: a table missing from it
    // would get no view.
    if (rc != SQLITE_DONE)
        fail(db, rc);
    return columns;
}

// Starts the version query, which stays running (and with it the read transaction) while the
// snapshot lives.
SchemaSnapshot readVersion(sqlite3* db, ReadGuard& guard, int& version) {
    if (!guard.versionQuery) {
        sqlite3_stmt* raw = nullptr;
        if (const int rc = sqlite3_prepare_v3(db, "PRAGMA main.schema_version", -1,
                                              SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            rc != SQLITE_OK)
            fail(db, rc);
        guard.versionQuery.reset(raw);
    }
    sqlite3_stmt* query = guard.versionQuery.get();
    // Made before the step, so that a failure there resets the query on the way out.
    SchemaSnapshot snapshot(query);
    if (const int rc = sqlite3_step(query); rc != SQLITE_ROW)
        fail(db, rc);
    version = sqlite3_column_int(query, 0);
    return snapshot;
}

void shadow(sqlite3* db, ReadGuard& guard) {
    if (!guard.filterPrefix.isEmpty()) {
        guard.tables.clear();
        guard.shadowed.clear();
    } else {
        guard.filterPrefix = "quendal_" +
                             QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
                             QByteArray::number(QRandomGenerator::system()->generate64(), 36) + "_";
        // Innocuous: the views call them although the schema is not trusted. Not deterministic:
        // the answer changes with the session.
        constexpr int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
        for (const auto& [name, function] : {std::pair{"quendal_visible_company", &visibleCompany},
                                             std::pair{"quendal_visible_user", &visibleUser}})
            if (const int rc = sqlite3_create_function_v2(db, name, 1, flags, &guard, function,
                                                          nullptr, nullptr, nullptr);
                rc != SQLITE_OK)
                fail(db, rc);
    }
    const QMap<QByteArray, QSet<QByteArray>> tables = tableColumns(db);
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const QByteArray& table = it.key();
        if (secretTable(table.constData()))
            continue;
        // The company decides when a table has both columns; the user column is then not looked
        // at.
        const char* filter = it->contains("COD_EMPR")   ? "quendal_visible_company(COD_EMPR)"
                             : it->contains("COD_USUA") ? "quendal_visible_user(COD_USUA)"
                                                        : nullptr;
        if (!filter) {
            guard.tables.insert(table.toUpper());
            continue;
        }
        const QByteArray filtered = quoted(guard.filterPrefix + table);
        exec(db, "CREATE TEMP VIEW IF NOT EXISTS " + filtered + " AS SELECT * FROM main." +
                     quoted(table) + " WHERE " + filter);
        // SQLite looks in temp before main for a name without a schema, so a statement that names
        // the table gets this view. The inner view has to say main, or it would lead back here.
        exec(db, "CREATE TEMP VIEW IF NOT EXISTS " + quoted(table) + " AS SELECT * FROM temp." +
                     filtered);
        guard.shadowed.insert(table.toUpper());
    }
}

// Lets the server's own statements through the guard while it lasts, and past query_only once
// asked to; the connection is query-only again afterwards, whatever happened.
class Internal {
public:
    Internal(sqlite3* db, ReadGuard& guard) : db_(db), guard_(guard) { guard_.internal = true; }
    ~Internal() {
        // Runs while `internal` is still set, as one of the server's own statements, and ignores
        // the result because a destructor must not throw.
        if (writable_)
            sqlite3_exec(db_, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
        guard_.internal = false;
    }
    Internal(const Internal&) = delete;
    Internal& operator=(const Internal&) = delete;
    void allowWrites() {
        exec(db_, "PRAGMA query_only = OFF");
        writable_ = true;
    }

private:
    sqlite3* db_;
    ReadGuard& guard_;
    bool writable_ = false;
};

} // namespace

void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

void SchemaSnapshot::end() {
    // Forgets the query as it resets it, so the destructor after an explicit end does nothing; the
    // guard still owns the query.
    if (versionQuery_)
        sqlite3_reset(std::exchange(versionQuery_, nullptr));
}

// The views are made outside any read transaction, and the schema read again after them.
SchemaSnapshot followSchema(sqlite3* db, ReadGuard& guard) {
    Internal internal(db, guard);
    for (;;) {
        int version = 0;
        SchemaSnapshot snapshot = readVersion(db, guard, version);
        if (version == guard.schemaVersion)
            return snapshot;
        snapshot.end();
        internal.allowWrites();
        shadow(db, guard);
        // With 4 recorded and 5 read, 5 is recorded here and the next pass returns if it reads 5
        // again. The version dates from before the tables were listed, so a change made meanwhile
        // shows as a difference.
        guard.schemaVersion = version;
    }
}

} // namespace appserver::sqlite
