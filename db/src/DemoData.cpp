#include "db/DemoData.h"

#include "DemoGenerator.h"
#include "PostgresDatabase.h"
#include "SqliteFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace db {
namespace {

// Runs `fill` on a new file inside the transaction that also creates the schema; on any
// failure the half-made file is removed again.
template <typename Fill> void createFile(const QString& path, Fill fill) {
    if (QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("La base de datos %1 ya existe; no se sobrescribe.")
                                     .arg(path)
                                     .toStdString());
    try {
        SqliteFile file(path);
        file.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; BEGIN;"));
        file.exec(schemaSql(Dialect::Sqlite));
        fill(file);
        file.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        throw;
    }
}

// The same in PostgreSQL, where the transaction takes the tables away again on failure.
template <typename Fill> void createInPostgres(const PostgresLogin& login, Fill fill) {
    PostgresDatabase database(login);
    database.exec(QStringLiteral("BEGIN"));
    if (!login.role.isEmpty())
        database.exec(QStringLiteral("SET LOCAL ROLE ") + database.identifier(login.role));
    database.exec(schemaSql(Dialect::Postgres));
    // The sign-on tables hold password hashes, and the history is read only through the server,
    // for the user's own companies: only their owner may reach them, whatever default
    // privileges would hand out.
    database.exec(QStringLiteral(
        "REVOKE ALL ON GN_USUAR, GN_USEMP, GN_HISTO FROM PUBLIC; "
        "DO $$ DECLARE g record; BEGIN "
        "FOR g IN SELECT DISTINCT grantee FROM information_schema.role_table_grants "
        "WHERE table_name IN ('gn_usuar', 'gn_usemp', 'gn_histo') AND grantee NOT IN "
        "(current_user, 'PUBLIC') LOOP "
        "EXECUTE format('REVOKE ALL ON gn_usuar, gn_usemp, gn_histo FROM %I', g.grantee); "
        "END LOOP; END $$"));
    fill(database);
    database.exec(QStringLiteral("COMMIT"));
}

} // namespace

QString schemaSql(Dialect dialect) {
    QFile file(QStringLiteral(":/db/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("El esquema de la base de datos no está incluido en el programa.");
    QString sql = QString::fromUtf8(file.readAll());
    if (dialect == Dialect::Postgres) {
        // PostgreSQL's binary type is BYTEA, and it numbers rows with an identity column where
        // SQLite's INTEGER PRIMARY KEY does it by itself. Comments go first, so that only the
        // column types are rewritten.
        static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
        static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
        static const QRegularExpression numbered(QStringLiteral("\\bINTEGER PRIMARY KEY\\b"));
        sql.remove(comment)
            .replace(blob, QStringLiteral("BYTEA"))
            .replace(numbered, QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
    }
    return sql;
}

void createSchema(const QString& sqlitePath) {
    createFile(sqlitePath, [](SqliteFile&) {});
}

void createDemoDatabase(const QString& sqlitePath, const DemoSize& size) {
    const DemoTables tables = generateDemoTables(size);
    createFile(sqlitePath, [&tables](SqliteFile& file) {
        for (const TableRows& table : tables)
            file.insert(table);
    });
}

void createSchema(const PostgresLogin& login) {
    createInPostgres(login, [](PostgresDatabase&) {});
}

void createDemoDatabase(const PostgresLogin& login, const DemoSize& size) {
    const DemoTables tables = generateDemoTables(size);
    createInPostgres(login, [&tables](PostgresDatabase& database) {
        for (const TableRows& table : tables)
            database.copy(table);
    });
}

} // namespace db
