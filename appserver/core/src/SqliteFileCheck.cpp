/*
 * Checks a database path in steps, from plain file properties through the header bytes to the
 * table list in the schema, and throws at the first step that fails. The cheap checks come first
 * so that the user gets the most specific message, and SQLite opens the file only once its header
 * has matched.
 */
#include "SqliteFileCheck.h"

#include <appserver/AppServer.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace appserver::sqlite {
namespace {

// The tables the server's providers read and write; a file without them is not ours.
constexpr const char* quendalTables[] = {"GN_EMPRE", "RL_EMPLE", "BI_PREND", "BI_PRTAL",
                                         "RL_EMTAL"};

// Both values go in through one arg() call, so a "%2" inside the path is not taken for the second
// placeholder.
Error notQuendal(const QString& path, const QString& why) {
    return Error(Error::Kind::Database,
                 QStringLiteral("%1 no es una base de datos de Quendal: %2.").arg(path, why));
}

// Every SQLite file starts with these 16 bytes.
bool hasSqliteHeader(const QString& path) {
    // The literal has 15 characters and its terminating zero is the 16th byte. A shorter file
    // yields fewer bytes and so compares unequal.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

// The Quendal tables the file lacks, read through a connection that cannot write.
QStringList missingTables(const QString& path) {
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually returns a handle even when opening fails; it is owned before rc is checked so
    // that it is closed on the throw below, which also reads its error message.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(opened, &sqlite3_close_v2);
    sqlite3_stmt* prepared = nullptr;
    // Opening does not read the schema yet, so damage there can first show when the statement is
    // prepared.
    if (rc != SQLITE_OK ||
        sqlite3_prepare_v2(db.get(),
                           "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 "
                           "COLLATE NOCASE",
                           -1, &prepared, nullptr) != SQLITE_OK)
        throw notQuendal(path, QStringLiteral("el archivo está dañado (%1)")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db.get()))));
    // Declared after db, so it is finalized before the connection closes.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(prepared,
                                                                               &sqlite3_finalize);
    QStringList missing;
    for (const char* table : quendalTables) {
        // One statement serves the whole list: it must be reset before a new name can be bound.
        // SQLITE_STATIC avoids a copy, as the names are literals that outlive the statement.
        sqlite3_reset(statement.get());
        sqlite3_bind_text(statement.get(), 1, table, -1, SQLITE_STATIC);
        const int step = sqlite3_step(statement.get());
        // No row means the table is absent. The comparison ignores ASCII case, so a table created
        // as "rl_emple" counts as RL_EMPLE.
        if (step == SQLITE_DONE)
            missing.append(QString::fromLatin1(table));
        else if (step != SQLITE_ROW)
            throw notQuendal(path, QStringLiteral("el archivo está dañado (%1)")
                                       .arg(QString::fromUtf8(sqlite3_errmsg(db.get()))));
    }
    return missing;
}

} // namespace

// The result is the caller's own string, not a copy, so it must not be kept beyond the life of a
// temporary argument.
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
    if (!hasSqliteHeader(path))
        throw notQuendal(path, QStringLiteral("no es un archivo de SQLite"));
    const QStringList missing = missingTables(path);
    if (!missing.isEmpty())
        throw notQuendal(
            path,
            QStringLiteral("le faltan las tablas %1").arg(missing.join(QStringLiteral(", "))));
    return path;
}

} // namespace appserver::sqlite
