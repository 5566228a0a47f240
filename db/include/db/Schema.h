// The versions of the schema: which one a database holds, whether a server can serve it, and
// bringing an older one up to date, on both engines.
#pragma once

#include <db/DemoData.h>

#include <QStringList>

#include <optional>

namespace db {

// The version of the schema that this program creates and serves.
constexpr int schemaVersion = 1;

// What a database holds: the version it records (none when it has no GN_VERSI table, as
// databases made before versions were recorded) and the names of its tables, in any case.
struct SchemaState {
    std::optional<int> version;
    QStringList tables;
};

// Reads the version a database records, on both engines; run only when GN_VERSI exists.
inline constexpr char recordedVersionSql[] = "SELECT MAX(NUM_VERS) FROM GN_VERSI";

// The state of a database file or of a PostgreSQL database. Throws std::runtime_error.
SchemaState readSchemaState(const QString& sqlitePath);
SchemaState readSchemaState(const PostgresLogin& login);

// The tables that every version of the schema has and `state` lacks: a database without them is
// not Quendal's, or is damaged.
QStringList lostTables(const SchemaState& state);

// Why a server cannot serve a database in `state`, in words for its user that name
// quendal-appserver upgrade; empty when it holds this program's version and every table.
QString schemaRefusal(const SchemaState& state);

// The statement that records a new database's version, run where the schema is created.
QString recordVersionSql(int version);

// What upgradeSchema found and did.
struct SchemaUpgrade {
    std::optional<int> from; // the version recorded before
    QStringList created;     // the tables it made
};

// Brings a database of an older version (or one that records none) up to schemaVersion in one
// transaction; a database already up to date is left as it is. Throws std::runtime_error with a
// message for the operator when the database is of a newer or unknown version, or lacks a
// table that every version has.
SchemaUpgrade upgradeSchema(const QString& sqlitePath);
// The same on PostgreSQL, as the role that owns the tables (the login's user must be allowed
// SET ROLE to it); `alsoRun` runs as that role in the same transaction after the tables are
// made, for the grants and row security they need.
SchemaUpgrade upgradeSchema(const PostgresLogin& login, const QStringList& alsoRun);

} // namespace db
