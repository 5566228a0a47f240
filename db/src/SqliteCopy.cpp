/*
 * Copies a database to a new file, and restores one by copying it and upgrading the copy. The
 * source is only read, and a failed run removes the target it had begun.
 */
#include "db/SqliteCopy.h"

#include "SqliteFile.h"
#include "db/Schema.h"

#include <QFileInfo>

#include <stdexcept>

namespace db {

void copySqliteDatabase(const QString& from, const QString& to) {
    if (QFileInfo::exists(to))
        throw std::runtime_error(
            QStringLiteral("El archivo %1 ya existe; no se sobrescribe.").arg(to).toStdString());
    if (const QStringList lost = lostTables(readSchemaState(from)); !lost.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 no es una base de datos de Quendal: le faltan las tablas %2.")
                .arg(from, lost.join(QStringLiteral(", ")))
                .toStdString());
    // The removal covers only what follows the existence check, so a file that was already there
    // is not deleted. Both connections are closed by the time the handler runs.
    try {
        SqliteFile source(from, SqliteFile::Open::Existing);
        SqliteFile target(to);
        source.copyTo(target);
    } catch (...) {
        removeSqliteFiles(to);
        throw;
    }
}

SchemaUpgrade restoreSqliteDatabase(const QString& from, const QString& to) {
    // Stays outside the try: its refusal of an existing `to` must not lead to the removal below.
    copySqliteDatabase(from, to);
    try {
        return upgradeSchema(to);
    } catch (...) {
        removeSqliteFiles(to);
        throw;
    }
}

} // namespace db
