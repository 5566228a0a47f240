/*
 * Runs queries on a small pool of reader connections and returns the first rows at once, with a
 * cursor for any that remain. A Reader has one holder at a time: query() takes it, then either
 * hands it back or passes it to the Cursor, which returns it when the rows end, a fetch fails or
 * the Cursor is destroyed. The mutex guards the idle list and the two settings, not the work done
 * on a connection.
 */
#include "PostgresCursors.h"

namespace appserver::postgres {
namespace {

// Idle connections kept for later queries; more are closed when handed back.
constexpr size_t kIdleConnections = 4;

} // namespace

// An empty reader_ means the connection has gone back and no rows are left to fetch. The shared
// owner_ keeps the pool alive for as long as a cursor may still return its connection.
class CursorConnections::Cursor final : public RowCursor {
public:
    Cursor(std::shared_ptr<CursorConnections> owner, std::unique_ptr<Reader> reader)
        : owner_(std::move(owner)), reader_(std::move(reader)) {}
    ~Cursor() override {
        if (reader_) {
            // Closed before going back, so that the next query doesn't receive a connection with
            // this cursor open.
            reader_->connection.closeCursor();
            owner_->giveBack(std::move(reader_));
        }
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    QList<Row> next(int count) override {
        if (!reader_)
            return {};
        QList<Row> rows;
        try {
            rows = reader_->connection.fetchCursor(count);
        } catch (...) {
            // Later calls then find no reader and return an empty list instead of fetching again.
            owner_->giveBack(std::move(reader_));
            throw;
        }
        // The fetch that ends the cursor frees the connection at once, however long the caller
        // keeps this object.
        if (!reader_->connection.cursorOpen())
            owner_->giveBack(std::move(reader_));
        return rows;
    }

private:
    std::shared_ptr<CursorConnections> owner_;
    std::unique_ptr<Reader> reader_;
};

// `owner` is kept by reference for the readers opened later, so it must outlive this object.
CursorConnections::CursorConnections(Login reader, Connection& owner)
    : login_(std::move(reader)), owner_(owner) {}

// Takes effect at the next take(); a query under way keeps the timeout it started with.
void CursorConnections::setTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    timeout_ = timeout;
}

void CursorConnections::setResultLimit(qint64 bytes) {
    const std::lock_guard lock(mutex_);
    resultLimit_ = bytes;
}

// The policies are shown the identity just before the cursor opens, on a connection that is not
// replaced in between; should the reader's process have changed all the same, the query opens
// once more.
std::optional<BatchedResult> CursorConnections::query(const Identity& who, const QString& sql,
                                                      const Params& params, int firstRows) {
    std::unique_ptr<Reader> reader = take();
    BatchedResult result;
    try {
        for (int attempt = 0;; ++attempt) {
            reader->security.showRowsTo(who);
            std::optional<ResultSet> first = reader->connection.openCursor(sql, params, firstRows);
            if (!first) {
                giveBack(std::move(reader));
                return std::nullopt;
            }
            result.first = std::move(*first);
            // Checked after opening, since the process may change during the opening itself. The
            // first rows of a failed attempt are replaced by those of the second, and a second
            // failure throws.
            if (reader->security.shownToReader())
                break;
            reader->connection.closeCursor();
            if (attempt > 0)
                throw Error(Error::Kind::Database,
                            QStringLiteral("Se perdió la conexión con la base de datos."));
        }
    } catch (...) {
        giveBack(std::move(reader));
        throw;
    }
    // shared_from_this() needs this object to be held by a shared_ptr. When the first rows were
    // all there were, the result has no cursor.
    if (reader->connection.cursorOpen())
        result.rest = std::make_unique<Cursor>(shared_from_this(), std::move(reader));
    else
        giveBack(std::move(reader));
    return result;
}

std::unique_ptr<CursorConnections::Reader> CursorConnections::take() {
    std::unique_ptr<Reader> reader;
    std::chrono::milliseconds timeout;
    qint64 resultLimit = 0;
    {
        // Held only to copy the settings and pick an idle reader; a new connection is opened
        // outside the lock, so that other threads don't wait for it.
        const std::lock_guard lock(mutex_);
        timeout = timeout_;
        resultLimit = resultLimit_;
        if (!idle_.empty()) {
            reader = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!reader)
        reader = std::make_unique<Reader>(login_, owner_);
    // Set on every take, since an idle reader may still have the values of an earlier query.
    reader->connection.setTimeout(timeout);
    reader->connection.setResultLimit(resultLimit);
    return reader;
}

void CursorConnections::giveBack(std::unique_ptr<Reader> reader) {
    const std::lock_guard lock(mutex_);
    // With four already idle, the reader stays in the parameter and is destroyed with it.
    if (idle_.size() < kIdleConnections)
        idle_.push_back(std::move(reader));
}

} // namespace appserver::postgres
