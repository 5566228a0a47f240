/*
 * Wraps one SQLite connection for building, reading, copying and upgrading a database file. The
 * constructor settles whether the file must be new or must exist, and the other methods work on
 * the handle it opened. Failures become std::runtime_error with SQLite's own text attached. No
 * method opens a transaction for its caller: whoever needs several calls to stand or fall together
 * sends BEGIN and COMMIT through exec.
 */
#include "SqliteFile.h"

#include "DemoTables.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace db {
namespace {

// sqlite3_errmsg tells of the latest call on the connection, so this must run before any other
// call on `db`.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

// SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte arrays end with their
// case while the statement runs later. A type without a case, QDate for one, is stored as NULL, as
// is an invalid QVariant.
void bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        sqlite3_bind_null(statement, index);
    }
}

} // namespace

SqliteFile::SqliteFile(const QString& path, Open open) {
    const bool create = open == Open::New;
    // SQLITE_OPEN_CREATE would open an existing file without complaint, so the refusal to
    // overwrite has to be made here.
    if (create && QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("La base de datos %1 ya existe; no se sobrescribe.")
                                     .arg(path)
                                     .toStdString());
    if (!create && !QFileInfo::exists(path))
        throw std::runtime_error(
            QStringLiteral("No existe la base de datos %1.").arg(path).toStdString());
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    if (rc != SQLITE_OK) {
        // The text comes from the code and not from the handle, which may be null after a failed
        // open. The handle is closed here because the destructor does not run for a constructor
        // that throws; closing null does nothing.
        const QString message = QStringLiteral("No se pudo %1 la base de datos %2: %3")
                                    .arg(create ? QStringLiteral("crear") : QStringLiteral("abrir"),
                                         path, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(db_);
        throw std::runtime_error(message.toStdString());
    }
    // Another process (a running daemon) may hold the write lock for a moment.
    sqlite3_busy_timeout(db_, 5000);
}

// Closing rolls back a transaction that was left open, which is how an upgrade that throws is
// undone.
SqliteFile::~SqliteFile() {
    sqlite3_close(db_);
}

// Takes several statements separated by semicolons and stops at the first that fails; those before
// it stay done unless a transaction is open. Rows they return are dropped.
void SqliteFile::exec(const QString& sql) {
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("La base de datos rechazó la orden"));
}

QStringList SqliteFile::column(const QString& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("Error al leer la base de datos"));
    // Finalizes the statement on each way out, the throw below included; an unfinalized one would
    // keep sqlite3_close from closing the connection.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    QStringList values;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        values.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))));
    // The loop also ends on an error such as a busy database, and without this check a partial
    // list would pass for the whole.
    if (rc != SQLITE_DONE)
        fail(db_, QStringLiteral("Error al leer la base de datos"));
    return values;
}

void SqliteFile::copyTo(SqliteFile& target) {
    // SQLite records a backup's errors on the target connection, so the message is read from
    // there.
    sqlite3_backup* backup = sqlite3_backup_init(target.db_, "main", db_, "main");
    if (!backup)
        fail(target.db_, QStringLiteral("No se pudo empezar la copia"));
    // One step copies every page within one read transaction: a consistent whole.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Must run even after a failed step, as it releases the backup. Both codes count: a step
    // stopped by a lock does not show in the result of finish.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw std::runtime_error(
            QStringLiteral("No se pudo copiar la base de datos: %1")
                .arg(QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)))
                .toStdString());
}

void SqliteFile::insert(const TableRows& table) {
    // Three columns give "?" and then ", ?" twice: VALUES (?, ?, ?). The table needs at least one
    // column, and names go in as plain text.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                            .arg(table.name, table.columns.join(QStringLiteral(", ")),
                                 QStringLiteral(", ?").repeated(table.columns.size() - 1));
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("Error al preparar «%1»").arg(sql));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    for (const QVariantList& row : table.rows) {
        // SQLite numbers parameters from 1. A reset keeps the old bindings, so each row needs a
        // value for every column, or it would repeat the previous row's.
        for (qsizetype i = 0; i < row.size(); ++i)
            bind(raw, int(i + 1), row.at(i));
        if (sqlite3_step(raw) != SQLITE_DONE)
            fail(db_, QStringLiteral("Error al insertar datos de demostración"));
        sqlite3_reset(raw);
    }
}

// The empty suffix is the database file itself. Results are ignored, since the side files often do
// not exist. Connections to the file should be closed first.
void removeSqliteFiles(const QString& path) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

} // namespace db
