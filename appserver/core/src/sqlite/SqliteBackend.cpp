#include "SqliteBackend.h"

#include "RequestLimits.h"
#include "SqliteFileCheck.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <map>

namespace appserver {
namespace {

// How long a write waits for the other writers of this process, as long as SQLite's busy
// handler waits for those of other processes.
constexpr std::chrono::seconds writeWait{5};

// Writers of this process queue here rather than in SQLite's busy handler, which polls with
// growing sleeps and lets a writer starve under load.
std::timed_mutex& writeLockOf(const QString& path) {
    static std::mutex guard;
    static std::map<QString, std::timed_mutex> locks; // by canonical path, never removed
    const std::lock_guard lock(guard);
    return locks[QFileInfo(path).canonicalFilePath()];
}

} // namespace

// The writer opens first: it puts the file in WAL mode, which the read-only connection needs.
SqliteBackend::SqliteBackend(const QString& path)
    : writeLock_(writeLockOf(sqlite::requireQuendalFile(path))),
      writing_(writeLock_, std::defer_lock), writer_(path, sqlite::Connection::Access::ReadWrite),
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
    if (!writing_.try_lock_for(writeWait))
        throw Error(Error::Kind::Database,
                    QStringLiteral("La base de datos está ocupada con otros cambios; inténtelo de "
                                   "nuevo."));
    auto release = qScopeGuard([this] { writing_.unlock(); });
    writer_.execute(QStringLiteral("BEGIN IMMEDIATE"), {});
    release.dismiss();
}
void SqliteBackend::commit() {
    writer_.execute(QStringLiteral("COMMIT"), {});
    writing_.unlock();
}
void SqliteBackend::rollback() {
    const auto release = qScopeGuard([this] { endWriting(); });
    writer_.execute(QStringLiteral("ROLLBACK"), {});
}

void SqliteBackend::endWriting() {
    if (writing_.owns_lock())
        writing_.unlock();
}

QStringList SqliteBackend::tableNames() {
    QStringList names;
    for (const QVariantList& row :
         writer_
             .query(QStringLiteral("SELECT name AS NAME FROM sqlite_schema WHERE type = 'table'"),
                    {})
             .rows)
        names.append(row.value(0).toString());
    return names;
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
