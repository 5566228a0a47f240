#include "SqliteFileCheck.h"

#include <appserver/AppServer.h>

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace appserver::sqlite {
namespace {

// The tables the server's providers read and write; a file without them is not ours.
constexpr const char* quendalTables[] = {"GN_EMPRE", "RL_EMPLE", "BI_PREND", "BI_PRTAL",
                                         "RL_EMTAL"};

Error notQuendal(const QString& path, const QString& why) {
    return Error(Error::Kind::Database,
                 QStringLiteral("%1 no es una base de datos de Quendal: %2.").arg(path, why));
}

// Every SQLite file starts with these 16 bytes. They are read through the connection's own
// file: on Linux closing any other descriptor of the file would drop every POSIX lock this
// process holds on it, those of the server's open connections included.
bool hasSqliteHeader(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    char header[16] = {};
    return file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
           QByteArray(header, sizeof header) == QByteArray("SQLite format 3", 16);
}

// The Quendal tables the file lacks, read through a connection that cannot write.
QStringList missingTables(const QString& path) {
    // Without a -wal file nothing waits to be written back: the file is read as it stands and
    // no -wal or -shm file is left beside it.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setQuery(QFileInfo::exists(path + QStringLiteral("-wal")) ? QStringLiteral("mode=ro")
                                                                  : QStringLiteral("immutable=1"));
    sqlite3* opened = nullptr;
    int rc = sqlite3_open_v2(uri.toEncoded().constData(), &opened,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(opened, &sqlite3_close_v2);
    if (rc == SQLITE_OK && !hasSqliteHeader(db.get()))
        throw notQuendal(path, QStringLiteral("no es un archivo de SQLite"));
    sqlite3_stmt* prepared = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db.get(),
                                "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 "
                                "COLLATE NOCASE",
                                -1, &prepared, nullptr);
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(prepared,
                                                                               &sqlite3_finalize);
    QStringList missing;
    for (const char* table : quendalTables) {
        if (rc != SQLITE_OK)
            break;
        sqlite3_reset(statement.get());
        sqlite3_bind_text(statement.get(), 1, table, -1, SQLITE_STATIC);
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE)
            missing.append(QString::fromLatin1(table));
        else if (step != SQLITE_ROW)
            rc = step;
    }
    if (rc == SQLITE_OK)
        return missing;
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db.get()));
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        throw notQuendal(path, QStringLiteral("el archivo está dañado (%1)").arg(reason));
    throw Error(Error::Kind::Database,
                QStringLiteral("No se pudo leer la base de datos %1: %2.").arg(path, reason));
}

} // namespace

Error readOnlyDatabase(const QString& path) {
    return Error(
        Error::Kind::Database,
        QStringLiteral("La base de datos %1 es de solo lectura y no se podrían guardar los "
                       "cambios; dé permiso de escritura al archivo y a su carpeta.")
            .arg(path));
}

const QString& requireQuendalFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists())
        throw Error(Error::Kind::Database,
                    QStringLiteral("No existe la base de datos %1.").arg(path));
    if (file.isDir())
        throw notQuendal(path, QStringLiteral("es una carpeta"));
    if (!file.isReadable())
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se puede leer la base de datos %1: falta el permiso de "
                                   "lectura.")
                        .arg(path));
    if (file.size() == 0)
        throw notQuendal(path, QStringLiteral("el archivo está vacío"));
    if (!file.isWritable())
        throw readOnlyDatabase(path);
    const QStringList missing = missingTables(path);
    if (!missing.isEmpty())
        throw notQuendal(
            path,
            QStringLiteral("le faltan las tablas %1").arg(missing.join(QStringLiteral(", "))));
    return path;
}

} // namespace appserver::sqlite
