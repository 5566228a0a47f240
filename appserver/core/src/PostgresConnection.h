// One libpq connection to a PostgreSQL database with its cache of prepared statements.
#pragma once

#include "Placeholders.h"
#include "PostgresErrors.h"
#include "StatementCache.h"

#include <appserver/AppServer.h>

#include "pq/Connect.h"
#include <chrono>

#include <memory>

struct pg_result;

namespace appserver::postgres {

class BoundParams;

struct Login {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password; // never logged
};

class Connection {
public:
    // ReadWrite: the server's own statements. ReadOnly: statements that may come from clients;
    // each runs alone in a read-only transaction that is rolled back afterwards, so that not
    // even a setting survives it, and is cancelled by the engine after the timeout; all of it
    // in one round trip. The role
    // should hold nothing but SELECT grants: those are what keeps it from writing.
    enum class Access { ReadWrite, ReadOnly };

    Connection(const Login& login, Access access);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ResultSet query(const QString& sql, const Params& params);
    // Returns the number of rows changed.
    qint64 execute(const QString& sql, const Params& params);
    // A statement of the server's own without parameters: BEGIN, COMMIT, ... Outside a
    // transaction, a session the server has ended is replaced without the caller noticing.
    void command(const char* sql);
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    struct ResultDeleter {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;
    // What came back from a client statement's pipeline.
    struct Pipeline {
        Result statement;
        Result failed;         // the first failure, if any
        bool prepared = false; // the statement's name now exists on the server
        bool lost = false;     // the connection failed; nothing reliable came back
    };

    Result run(const QString& sql, const Params& params);
    Result readInOneRoundTrip(const PositionalStatement& statement, const BoundParams& bound);
    Pipeline pipeline(const PositionalStatement& statement, const BoundParams& bound,
                      const QByteArray& name, bool prepare);
    QByteArray prepared(const PositionalStatement& statement, const BoundParams& bound);
    void reconnectIfLost();
    void abandonCopy();
    void forgetPreparedStatements();
    void deallocate(QByteArray& name);
    Failure failure(const PositionalStatement* statement = nullptr) const;

    pq::Connection connection_;
    Access access_;
    std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
    quint64 statementCount_ = 0;  // names the prepared statements
    bool releaseOnServer_ = true; // false while the server has already dropped the statements
    // Destroyed first, while the connection is still open.
    StatementCache<QByteArray> cache_{64, [this](QByteArray& name) { deallocate(name); }};
};

} // namespace appserver::postgres
