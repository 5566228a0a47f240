/*
 * Runs a query on a pooled connection and hands out its rows in batches. query() takes a
 * connection, reads the first rows and either gives the connection back at once or moves it into a
 * Cursor that reads the rest. The mutex guards the idle list and the two settings, while
 * statements run outside it.
 */
#include "SqliteCursors.h"

#include "SqliteValues.h"

namespace appserver::sqlite {
namespace {

// Idle connections kept for later queries; more are closed when handed back.
constexpr size_t kIdleConnections = 4;

} // namespace

// Holds the connection while rows remain. A null connection_ marks the end, whether the rows ran
// out or a read failed.
class CursorConnections::Cursor final : public RowCursor {
public:
    Cursor(std::shared_ptr<CursorConnections> owner, std::unique_ptr<Connection> connection,
           QList<Column> columns)
        : owner_(std::move(owner)), connection_(std::move(connection)),
          columns_(std::move(columns)) {}
    ~Cursor() override {
        // A cursor dropped midway still holds its connection, so the unfinished read is abandoned
        // before another query can be given that connection.
        if (connection_) {
            connection_->abandon();
            owner_->giveBack(std::move(connection_));
        }
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    QList<Row> next(int count) override {
        RowCollector rows(columns_);
        nextInto(count, rows);
        return rows.take();
    }

    int nextInto(int count, RowSink& sink) override {
        if (!connection_)
            return 0;
        int delivered = 0;
        try {
            delivered = connection_->readMore(count, sink);
        } catch (...) {
            // Giving the connection back leaves connection_ null, so a call after the failure
            // returns 0 rows and the destructor has nothing left to hand over.
            owner_->giveBack(std::move(connection_));
            throw;
        }
        if (!connection_->reading())
            owner_->giveBack(std::move(connection_));
        return delivered;
    }

private:
    std::shared_ptr<CursorConnections> owner_;
    std::unique_ptr<Connection> connection_;
    QList<Column> columns_;
};

void CursorConnections::setTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    timeout_ = timeout;
}

void CursorConnections::setResultLimit(qint64 bytes) {
    const std::lock_guard lock(mutex_);
    resultLimit_ = bytes;
}

BatchedResult CursorConnections::query(const Identity& who, const QString& sql,
                                       const Params& params, int firstRows) {
    std::unique_ptr<Connection> connection = take();
    BatchedResult result;
    try {
        result.first = connection->queryFirst(who, sql, params, firstRows);
    } catch (...) {
        giveBack(std::move(connection));
        throw;
    }
    // shared_from_this() needs this object to be owned by a shared_ptr. The cursor's share keeps
    // the pool alive for the later giveBack().
    if (connection->reading())
        result.rest = std::make_unique<Cursor>(shared_from_this(), std::move(connection),
                                               result.first.columns);
    else
        giveBack(std::move(connection));
    return result;
}

std::unique_ptr<Connection> CursorConnections::take() {
    std::unique_ptr<Connection> connection;
    std::chrono::milliseconds timeout;
    qint64 resultLimit = 0;
    {
        const std::lock_guard lock(mutex_);
        timeout = timeout_;
        resultLimit = resultLimit_;
        if (!idle_.empty()) {
            connection = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!connection)
        connection = std::make_unique<Connection>(path_, Connection::Access::ReadOnly);
    // An idle connection may carry older settings, so both are applied at each take; a cursor
    // already open is not touched by a later setTimeout().
    connection->setTimeout(timeout);
    connection->setResultLimit(resultLimit);
    return connection;
}

void CursorConnections::giveBack(std::unique_ptr<Connection> connection) {
    const std::lock_guard lock(mutex_);
    if (idle_.size() < kIdleConnections)
        idle_.push_back(std::move(connection));
}

} // namespace appserver::sqlite
