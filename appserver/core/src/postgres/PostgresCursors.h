// Reader connections for client statements read in batches on PostgreSQL.
#pragma once

#include "CursorPool.h"
#include "PostgresConnection.h"
#include "PostgresRowSecurity.h"

#include <memory>
#include <optional>

namespace appserver::postgres {

// A query read in batches keeps a reader connection of its own, with its cursor and its
// read-only transaction, until its last row is read or its cursor is dropped; the connection then
// serves the next such query. Each connection is shown the rows of the identity it reads for
// through `owner`, the back end's connection for that, used only while a query opens, on the
// back end's thread. A cursor may be read on any thread, one at a time.
class CursorConnections : public std::enable_shared_from_this<CursorConnections> {
public:
    CursorConnections(const Login& reader, Connection& owner);

    void setTimeout(std::chrono::milliseconds timeout) { pool_.setTimeout(timeout); }
    void setResultLimit(qint64 bytes) { pool_.setResultLimit(bytes); }
    // Nothing for a statement that is not a query a cursor can hold, or when no connection can
    // be opened for the cursor.
    std::optional<BatchedResult> query(const Identity& who, const QString& sql,
                                       const Params& params, int firstRows);

private:
    struct Reader {
        Reader(const Login& login, Connection& owner)
            : connection(login, Connection::Access::ReadOnly), security(owner, connection) {}
        void setTimeout(std::chrono::milliseconds timeout) { connection.setTimeout(timeout); }
        void setResultLimit(qint64 bytes) { connection.setResultLimit(bytes); }
        Connection connection;
        RowSecurity security;
    };
    class Cursor;

    CursorPool<Reader> pool_;
};

} // namespace appserver::postgres
