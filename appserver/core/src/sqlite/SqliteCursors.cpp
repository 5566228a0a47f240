/*
 * Serves read-only queries in batches, each on a connection taken from a pool. The query returns
 * the first rows at once; if more remain, a cursor keeps the connection with its running
 * statement, and later batches are read through it. The connection goes back to the pool when the
 * rows end, a read fails or the cursor is destroyed.
 */
#include "SqliteCursors.h"

#include "SqliteValues.h"

namespace appserver::sqlite {
class CursorConnections::Cursor final : public RowCursor {
public:
    Cursor(std::shared_ptr<CursorConnections> owner, std::unique_ptr<Connection> connection,
           QList<Column> columns)
        : owner_(std::move(owner)), connection_(std::move(connection)),
          columns_(std::move(columns)) {}
    // Abandoning first resets the statement and so ends its read transaction before the connection
    // is pooled.
    ~Cursor() override {
        if (connection_) {
            connection_->abandon();
            owner_->pool_.giveBack(std::move(connection_));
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
            owner_->pool_.giveBack(std::move(connection_));
            throw;
        }
        // The last batch already returns the connection; later calls find none and deliver 0 rows.
        if (!connection_->reading())
            owner_->pool_.giveBack(std::move(connection_));
        return delivered;
    }

private:
    std::shared_ptr<CursorConnections> owner_;
    std::unique_ptr<Connection> connection_;
    QList<Column> columns_;
};

CursorConnections::CursorConnections(const QString& path)
    : pool_([path] { return std::make_unique<Connection>(path, Connection::Access::ReadOnly); }) {}

BatchedResult CursorConnections::query(const Identity& who, const QString& sql,
                                       const Params& params, int firstRows) {
    std::unique_ptr<Connection> connection = pool_.take();
    BatchedResult result;
    try {
        result.first = connection->queryFirst(who, sql, params, firstRows);
    } catch (...) {
        pool_.giveBack(std::move(connection));
        throw;
    }
    // queryFirst looks one row ahead: with firstRows 100, a result of exactly 100 rows leaves
    // nothing running and gets no cursor.
    if (connection->reading())
        result.rest = std::make_unique<Cursor>(shared_from_this(), std::move(connection),
                                               result.first.columns);
    else
        pool_.giveBack(std::move(connection));
    return result;
}

} // namespace appserver::sqlite
