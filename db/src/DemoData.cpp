#include "db/DemoData.h"

#include "DemoGenerator.h"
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

} // namespace db
