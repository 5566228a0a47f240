// One libpq connection to a PostgreSQL database with its cache of prepared statements.
#pragma once

#include "Placeholders.h"
#include "PostgresErrors.h"
#include "StatementCache.h"

#include <appserver/AppServer.h>

#include "pq/Connect.h"
#include <chrono>

#include <memory>
#include <optional>

struct pg_result;

namespace appserver::postgres {

class BoundParams;

struct Login {
    QString host;
    QString port = QStringLiteral("5432");
    QString database;
    QString user;
    QString password; // never logged
    // Which of the servers: unless set, the one that accepts writes for a ReadWrite connection
    // and the primary for a ReadOnly one.
    std::optional<pq::Target> target = std::nullopt;
};

class Connection {
public:
    // ReadWrite: the server's own statements. ReadOnly: statements that may come from clients;
    // each runs alone, in a read-only transaction of its own and under the session's timeout,
    // both set for the session by the server and changed by nothing a query can call; its rows
    // are read one by one, up to the result limit; all of it in one round trip.
    // The role should hold nothing but SELECT grants: those are what keeps it from writing, and
    // from reaching what would outlive the statement (see requireNothingLeftBehind()).
    enum class Access { ReadWrite, ReadOnly };

    Connection(const Login& login, Access access);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ResultSet query(const QString& sql, const Params& params);
    // Returns the number of rows changed.
    qint64 execute(const QString& sql, const Params& params);
    // A statement of the server's own without parameters: BEGIN, ROLLBACK, ... Outside a
    // transaction, a session the server has ended is replaced without the caller noticing;
    // inside one it never is, since the new session would not hold the transaction.
    void command(const char* sql);
    // COMMIT; a connection lost meanwhile leaves it unknown whether the engine committed, and
    // says so.
    void commit();
    // How long a statement may run, and how long a lost connection is tried again, server after
    // server, before the statement fails: a standby may be taking the primary's place.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    void setResultLimit(qint64 bytes) { resultLimit_ = bytes; }
    // The engine's process serving this connection, once a lost connection has been replaced.
    int backendPid();
    // Changes whenever the connection is opened again: a new process, perhaps on another server.
    quint64 serverSession() const { return openings_; }
    // The server it is connected to, of the login's list.
    QString serverHost() const;
    QString serverPort() const;
    // The server's own query on either kind of connection, outside any client statement's
    // transaction; what query() runs on a ReadWrite one. Outside a transaction, one that a
    // session the server ended while it was idle could not answer runs again on a new session.
    ResultSet serverQuery(const QString& sql, const Params& params);
    bool inTransaction() const { return transactionOpen_; }
    // ReadOnly connections: the next statements come from `session`. The statements prepared
    // for another one are dropped first, so that none of their texts stays behind for it.
    void useFor(quint64 session);
    // ReadOnly connections: whether the last client statement failed because the connection was
    // lost before it was answered. It changed nothing; the next statement replaces the session.
    bool lostInLastStatement() const { return lostInLastStatement_; }

    // ReadOnly connections: declares a client statement as the connection's cursor, in a
    // read-only transaction that lasts until closeCursor(), and reads its first `firstRows`
    // rows, with the guarantees of query(). A failure closes the cursor. Nothing, and no cursor,
    // for a statement that is not a query a cursor can hold.
    std::optional<ResultSet> openCursor(const QString& sql, const Params& params, int firstRows);
    // Up to `count` further rows, of the first rows' column types; fewer once the cursor has no
    // more.
    QList<Row> fetchCursor(int count);
    // Ends the cursor's transaction, and with it what the statement set or took; done by the
    // calls above once the last row is read, and by any failure.
    void closeCursor() noexcept;
    bool cursorOpen() const { return cursorOpen_; }

private:
    struct ResultDeleter {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;
    class Pipeline;

    struct Ready;
    Result run(const QString& sql, const Params& params);
    ResultSet readRows(const QString& sql, const Params& params);
    Ready ready(const QString& sql, const Params& params);
    void discardResults();
    Result collectRows(QList<Row>& rows);
    void cursorCommand(const QByteArray& sql);
    static PositionalStatement clientStatement(const QString& sql);
    Result fetchInto(QList<Row>& rows, const QByteArray& how);
    void cancel();
    QByteArray prepared(const PositionalStatement& statement, const BoundParams& bound);
    void open();
    void reconnectIfLost();
    void abandonCopy();
    void applyTimeout();
    void forgetSession();
    void forgetPreparedStatements();
    void deallocate(QByteArray& name);
    Failure failure(const PositionalStatement* statement = nullptr) const;
    void runCommand(const char* sql, Loss ifLost);
    Result exec(const char* sql);

    Login login_;
    Access access_;
    pq::Connection connection_;
    // A row refused for its size grew libpq's buffers for good: the next statement has them
    // dropped with a connection of its own.
    bool swollen_ = false;
    std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
    std::optional<std::chrono::milliseconds> sessionTimeout_; // set on the session, if known
    qint64 resultLimit_ = 0;
    QList<Column> cursorColumns_; // of the open cursor
    bool cursorOpen_ = false;
    quint64 statementCount_ = 0;     // names the prepared statements
    bool releaseOnServer_ = true;    // false while the server has already dropped the statements
    quint64 session_ = 0;            // whose statements the cache holds
    bool deallocatePending_ = false; // the server still holds another session's statements
    bool transactionOpen_ = false;   // BEGIN without its COMMIT or ROLLBACK yet
    bool lostInLastStatement_ = false;
    quint64 openings_ = 0;
    Loss atStake_ = Loss::Nothing; // what the running statement's loss would leave
    // Destroyed first, while the connection is still open.
    StatementCache<QByteArray> cache_{64, 4 * 1024 * 1024,
                                      [this](QByteArray& name) { deallocate(name); }};
};

} // namespace appserver::postgres
