// Reader connections for client statements read in batches on PostgreSQL.
#pragma once

#include "PostgresConnection.h"
#include "PostgresRowSecurity.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace appserver::postgres {

// A query read in batches keeps a reader connection of its own, with its cursor and its
// read-only transaction, until its last row is read or its cursor is dropped; the connection then
// serves the next such query. Each connection is shown the rows of the identity it reads for
// through `owner`, the back end's connection for that, used only while a query opens, on the
// back end's thread. A cursor may be read on any thread, one at a time.
class CursorConnections : public std::enable_shared_from_this<CursorConnections> {
public:
    CursorConnections(Login reader, Connection& owner);

    void setTimeout(std::chrono::milliseconds timeout);
    void setResultLimit(qint64 bytes);
    // Nothing for a statement that is not a query a cursor can hold.
    std::optional<BatchedResult> query(const Identity& who, const QString& sql,
                                       const Params& params, int firstRows);

private:
    struct Reader {
        Reader(const Login& login, Connection& owner)
            : connection(login, Connection::Access::ReadOnly), security(owner, connection) {}
        Connection connection;
        RowSecurity security;
    };
    class Cursor;

    std::unique_ptr<Reader> take();
    void giveBack(std::unique_ptr<Reader> reader);

    const Login login_;
    Connection& owner_;
    std::mutex mutex_;
    std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
    qint64 resultLimit_ = 0;
    std::vector<std::unique_ptr<Reader>> idle_;
};

} // namespace appserver::postgres
