// The steps that read a database's schema and bring it up to date, shared by the engines: each
// runs them on a connection of its own kind, which offers exec and column.
#pragma once

#include "db/Schema.h"

#include <stdexcept>

namespace db::steps {

constexpr char sqliteTablesSql[] = "SELECT name FROM sqlite_schema WHERE type = 'table'";
constexpr char postgresTablesSql[] =
    "SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema()";

// The tables that `version` added to the schema before it, and those added after `version`.
QStringList addedBy(int version);
QStringList addedSince(int version);
// The statements of the current schema in `dialect`, one an item.
QStringList schemaStatements(Dialect dialect);
// The table that a CREATE TABLE or CREATE INDEX statement is about.
QString tableOf(const QString& statement);
// The tables of the current schema that `state` lacks.
QStringList missingTables(const SchemaState& state);
// The refusal of a database that upgrade cannot bring up to date; empty when it can.
QString beyondUpgrade(const SchemaState& state);

// What the database that `database` is connected to holds, its tables listed by `tablesSql`.
template <typename Database> SchemaState stateOf(Database& database, const char* tablesSql) {
    SchemaState state{std::nullopt, database.column(QString::fromLatin1(tablesSql))};
    if (state.tables.contains(QStringLiteral("GN_VERSI"), Qt::CaseInsensitive))
        state.version = database.column(QString::fromLatin1(recordedVersionSql)).value(0).toInt();
    return state;
}

// Reads the state of the database that `database` is connected to, and brings it up to date.
template <typename Database>
SchemaUpgrade upgrade(Database& database, Dialect dialect, const char* tablesSql) {
    const SchemaState state = stateOf(database, tablesSql);
    if (const QString refusal = beyondUpgrade(state); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    const QStringList missing = missingTables(state);
    const QStringList statements = schemaStatements(dialect);
    SchemaUpgrade done{state.version, {}};
    for (int version = state.version.value_or(0) + 1; version <= schemaVersion; ++version) {
        for (const QString& table : addedBy(version)) {
            if (!missing.contains(table))
                continue;
            for (const QString& statement : statements) {
                if (tableOf(statement).compare(table, Qt::CaseInsensitive) == 0)
                    database.exec(statement);
            }
            done.created.append(table);
        }
        database.exec(recordVersionSql(version));
    }
    return done;
}

} // namespace db::steps
