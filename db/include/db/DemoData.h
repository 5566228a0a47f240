// Creation of a new database: the schema alone, or the schema with demo data, in a local SQLite
// file or in a PostgreSQL database.
#pragma once

#include <QString>
#include <QtGlobal>

namespace db {

// How much demo data to generate. Applicants and assignments are totals over all companies;
// the same seed always gives the same data.
struct DemoSize {
    int companies = 4;
    int applicants = 60;
    int assignments = 300;
    quint32 seed = 20261222;
};

enum class Dialect { Sqlite, Postgres };

// The statements that create every table and index, in the engine's dialect.
QString schemaSql(Dialect dialect);

// Creates a new SQLite file holding the empty schema, readable and writable by this user only.
// Throws std::runtime_error when the file already exists or cannot be written.
void createSchema(const QString& sqlitePath);

// Creates a new SQLite file, as private, with the schema and demo data, all in one transaction; no
// file is left behind on failure. Throws std::runtime_error (or std::invalid_argument for a size
// that cannot be generated).
void createDemoDatabase(const QString& sqlitePath, const DemoSize& size = {});

// A PostgreSQL database and the role that will own the new tables. The password is never
// shown in a message.
struct PostgresLogin {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // When set, the tables are created as this role (the user must be allowed SET ROLE to it),
    // which then owns them.
    QString role = {};
};

// The same as the SQLite pair, in a PostgreSQL database that holds none of the tables yet: all
// in one transaction, so an existing table or any failure leaves the database as it was. Other
// roles (the application server's reader) get their grants from the database's administrator,
// for instance as default privileges of the owning role.
void createSchema(const PostgresLogin& login);
void createDemoDatabase(const PostgresLogin& login, const DemoSize& size = {});

} // namespace db
