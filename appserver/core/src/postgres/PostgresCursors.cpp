#include "PostgresCursors.h"

namespace appserver::postgres {
class CursorConnections::Cursor final : public RowCursor {
public:
    Cursor(std::shared_ptr<CursorConnections> owner, std::unique_ptr<Reader> reader)
        : owner_(std::move(owner)), reader_(std::move(reader)) {}
    ~Cursor() override {
        if (reader_) {
            reader_->connection.closeCursor();
            owner_->pool_.giveBack(std::move(reader_));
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
            owner_->pool_.giveBack(std::move(reader_));
            throw;
        }
        if (!reader_->connection.cursorOpen())
            owner_->pool_.giveBack(std::move(reader_));
        return rows;
    }

private:
    std::shared_ptr<CursorConnections> owner_;
    std::unique_ptr<Reader> reader_;
};

CursorConnections::CursorConnections(const Login& reader, Connection& owner)
    : pool_([reader, &owner] { return std::make_unique<Reader>(reader, owner); }) {}

// The policies are shown the identity just before the cursor opens, on a connection that is not
// replaced in between; should the reader's process have changed all the same, the query opens
// once more.
std::optional<BatchedResult> CursorConnections::query(const Identity& who, const QString& sql,
                                                      const Params& params, int firstRows) {
    std::unique_ptr<Reader> reader;
    try {
        reader = pool_.take();
    } catch (const Error&) { // the engine has no connection to spare: the result comes whole
        return std::nullopt;
    }
    BatchedResult result;
    try {
        for (int attempt = 0;; ++attempt) {
            reader->security.showRowsTo(who);
            std::optional<ResultSet> first;
            try {
                first = reader->connection.openCursor(sql, params, firstRows);
            } catch (const Error&) {
                // A session lost while it was idle is replaced, and shown, on the next attempt.
                if (attempt > 0 || !reader->connection.lostInLastStatement())
                    throw;
                continue;
            }
            if (!first) {
                pool_.giveBack(std::move(reader));
                return std::nullopt;
            }
            result.first = std::move(*first);
            if (reader->security.shownToReader())
                break;
            reader->connection.closeCursor();
            if (attempt > 0)
                throw Error(Error::Kind::Database,
                            QStringLiteral("Se perdió la conexión con la base de datos."));
        }
    } catch (...) {
        pool_.giveBack(std::move(reader));
        throw;
    }
    if (reader->connection.cursorOpen())
        result.rest = std::make_unique<Cursor>(shared_from_this(), std::move(reader));
    else
        pool_.giveBack(std::move(reader));
    return result;
}

} // namespace appserver::postgres
