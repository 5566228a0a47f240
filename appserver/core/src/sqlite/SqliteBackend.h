// The SQLite back end: one connection for the server's own writes, one for client statements.
// Back ends of one process on the same file read in parallel and write one at a time.
#pragma once

#include "Backend.h"
#include "SqliteConnection.h"
#include "SqliteCursors.h"

#include <memory>

#include <mutex>

namespace appserver {

class SqliteBackend final : public Backend {
public:
    // Opens an existing database file; throws Error when it is missing or not a usable database.
    explicit SqliteBackend(const QString& path);

    ResultSet query(const QString& sql, const Params& params) override;
    qint64 execute(const QString& sql, const Params& params) override;
    ResultSet queryReadOnly(const Identity& who, const QString& sql, const Params& params) override;
    BatchedResult queryReadOnlyBatched(const Identity& who, const QString& sql,
                                       const Params& params, int firstRows) override;
    void setStatementTimeout(std::chrono::milliseconds timeout) override;
    void setResultLimit(qint64 bytes) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    QStringList tableNames() override;
    QString sameValue(const Column& column, const QString& parameter) const override;

private:
    void endWriting();

    std::timed_mutex& writeLock_; // shared by every back end of this process on the file
    std::unique_lock<std::timed_mutex> writing_;
    sqlite::Connection writer_;
    sqlite::Connection reader_;
    std::shared_ptr<sqlite::CursorConnections> cursors_;
};

} // namespace appserver
