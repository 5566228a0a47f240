// Read-only SQLite connections for queries read in batches.
#pragma once

#include "CursorPool.h"
#include "SqliteConnection.h"

#include <memory>

namespace appserver::sqlite {

// A query read in batches keeps a connection of its own, with its read transaction, until its
// last row is read or its cursor is dropped; the connection then serves the next such query. So
// a result left half-read never holds back what other statements see, and a cursor may outlive
// the back end that opened it.
class CursorConnections : public std::enable_shared_from_this<CursorConnections> {
public:
    explicit CursorConnections(const QString& path);

    void setTimeout(std::chrono::milliseconds timeout) { pool_.setTimeout(timeout); }
    void setResultLimit(qint64 bytes) { pool_.setResultLimit(bytes); }
    BatchedResult query(const Identity& who, const QString& sql, const Params& params,
                        int firstRows);

private:
    class Cursor;

    CursorPool<Connection> pool_;
};

} // namespace appserver::sqlite
