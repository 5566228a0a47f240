#include "SqliteFile.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>

namespace db {
namespace {

[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

} // namespace

SqliteFile::SqliteFile(const QString& path) {
    if (QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("La base de datos %1 ya existe; no se sobrescribe.")
                                     .arg(path)
                                     .toStdString());
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QStringLiteral("No se pudo crear la base de datos %1: %2")
                                    .arg(path, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(db_);
        throw std::runtime_error(message.toStdString());
    }
}

SqliteFile::~SqliteFile() {
    sqlite3_close(db_);
}

void SqliteFile::exec(const QString& sql) {
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("Error al crear la base de datos"));
}

SqliteFile::Statement::Statement(sqlite3* db, const QString& sql) : db_(db) {
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("Error al preparar «%1»").arg(sql));
}

SqliteFile::Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void SqliteFile::Statement::bindInteger(int index, qint64 value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void SqliteFile::Statement::bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
}

void SqliteFile::Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteFile::Statement::bind(int index, const QByteArray& value) {
    sqlite3_bind_blob(stmt_, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

void SqliteFile::Statement::bind(int index, const std::optional<QString>& value) {
    if (value)
        bind(index, *value);
    else
        sqlite3_bind_null(stmt_, index);
}

void SqliteFile::Statement::step() {
    if (sqlite3_step(stmt_) != SQLITE_DONE)
        fail(db_, QStringLiteral("Error al insertar datos de demostración"));
    sqlite3_reset(stmt_);
}

} // namespace db
