// Read-only SQLite connections for queries read in batches.
#pragma once

#include "SqliteConnection.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace appserver::sqlite {

// A query read in batches keeps a connection of its own, with its read transaction, until its
// last row is read or its cursor is dropped; the connection then serves the next such query. So
// a result left half-read never holds back what other statements see, and a cursor may outlive
// the back end that opened it.
class CursorConnections : public std::enable_shared_from_this<CursorConnections> {
public:
    explicit CursorConnections(QString path) : path_(std::move(path)) {}

    void setTimeout(std::chrono::milliseconds timeout);
    void setResultLimit(qint64 bytes);
    BatchedResult query(const Identity& who, const QString& sql, const Params& params,
                        int firstRows);

private:
    class Cursor;

    std::unique_ptr<Connection> take();
    void giveBack(std::unique_ptr<Connection> connection);

    const QString path_;
    std::mutex mutex_;
    std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
    qint64 resultLimit_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace appserver::sqlite
