#include "db/DemoData.h"

#include "DemoGenerator.h"
#include "SqliteFile.h"
#include "db/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace db {
namespace {

[[noreturn]] void exists(const QString& path) {
    throw std::runtime_error(QStringLiteral("La base de datos %1 ya existe; no se sobrescribe.")
                                 .arg(path)
                                 .toStdString());
}

// Moves the file `from` to `to`, which must not exist, in one step.
void moveIntoPlace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int moved =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) // a file system without it: a link fails the same way
        moved = ::link(source.constData(), target.constData());
    if (moved != 0) {
        if (errno == EEXIST)
            exists(to);
        throw std::runtime_error(QStringLiteral("No se pudo crear la base de datos %1: %2")
                                     .arg(to, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    }
}

// Runs `fill` on a new file inside the transaction that also creates the schema. The file is
// made in a folder of its own beside `path` that only this user may enter, closed to others and
// only then moved to `path`: nobody else ever reaches it, and a failure leaves nothing at `path`.
template <typename Fill> void createFile(const QString& path, Fill fill) {
    if (QFileInfo::exists(path))
        exists(path);
    const QTemporaryDir building(QFileInfo(path).absolutePath() +
                                 QStringLiteral("/.quendal-XXXXXX"));
    if (!building.isValid())
        throw std::runtime_error(QStringLiteral("No se pudo crear la base de datos %1: %2")
                                     .arg(path, building.errorString())
                                     .toStdString());
    const QString made = building.filePath(QStringLiteral("nueva.sqlite"));
    {
        SqliteFile file(made);
        file.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; BEGIN;"));
        file.exec(schemaSql(Dialect::Sqlite));
        file.exec(recordVersionSql(schemaVersion));
        fill(file);
        file.exec(QStringLiteral("COMMIT"));
    } // the last connection's close writes the log into the file and removes it
    if (QFileInfo::exists(made + QStringLiteral("-wal")) ||
        !QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error(
            QStringLiteral("No se pudo cerrar la base de datos nueva %1.").arg(path).toStdString());
    moveIntoPlace(made, path);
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
