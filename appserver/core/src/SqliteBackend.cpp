#include "SqliteBackend.h"

#include "RequestLimits.h"
#include "SqliteFileCheck.h"

namespace appserver {

// The writer opens first: it puts the file in WAL mode, which the read-only connection needs.
SqliteBackend::SqliteBackend(const QString& path)
    : writer_(sqlite::requireQuendalFile(path), sqlite::Connection::Access::ReadWrite),
      reader_(path, sqlite::Connection::Access::ReadOnly),
      cursors_(std::make_shared<sqlite::CursorConnections>(path)) {}

ResultSet SqliteBackend::query(const QString& sql, const Params& params) {
    return writer_.query(sql, params);
}

qint64 SqliteBackend::execute(const QString& sql, const Params& params) {
    return writer_.execute(sql, params);
}

ResultSet SqliteBackend::queryReadOnly(const Identity& who, const QString& sql,
                                       const Params& params) {
    limits::requireStatementSize(sql, params);
    return reader_.query(who, sql, params);
}

BatchedResult SqliteBackend::queryReadOnlyBatched(const Identity& who, const QString& sql,
                                                  const Params& params, int firstRows) {
    limits::requireStatementSize(sql, params);
    return cursors_->query(who, sql, params, firstRows);
}

void SqliteBackend::setStatementTimeout(std::chrono::milliseconds timeout) {
    reader_.setTimeout(timeout);
    cursors_->setTimeout(timeout);
}

void SqliteBackend::setResultLimit(qint64 bytes) {
    reader_.setResultLimit(bytes);
    cursors_->setResultLimit(bytes);
}

// IMMEDIATE takes the write lock at once, so two servers on one file never deadlock on upgrade.
void SqliteBackend::begin() {
    writer_.execute(QStringLiteral("BEGIN IMMEDIATE"), {});
}
void SqliteBackend::commit() {
    writer_.execute(QStringLiteral("COMMIT"), {});
}
void SqliteBackend::rollback() {
    writer_.execute(QStringLiteral("ROLLBACK"), {});
}

QString SqliteBackend::sameValue(const Column& column, const QString& parameter) const {
    switch (column.type) {
    case ColumnType::FixedChar: // blanks a padding engine may have stored do not count
        return QStringLiteral("RTRIM(%1) IS :%2").arg(column.name, parameter);
    case ColumnType::DateTime: // the same instant, whatever text form it was stored in
        return QStringLiteral("julianday(%1) IS julianday(:%2)").arg(column.name, parameter);
    default:
        return QStringLiteral("%1 IS :%2").arg(column.name, parameter);
    }
}

} // namespace appserver
