#include "PostgresConnection.h"

#include "BackendErrors.h"
#include "ColumnTypes.h"
#include "PostgresValues.h"
#include "RequestLimits.h"

#include <appserver/BriefLook.h>

#include <libpq-fe.h>
#include <poll.h>
#include <sched.h>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace appserver::postgres {

namespace {

// The time limit a reader's session runs every statement under, set by the server's own text:
// the reader may not call set_config, and SET is not a query.
QByteArray timeLimit(std::chrono::milliseconds timeout) {
    return "SET statement_timeout = " + QByteArray::number(qint64(timeout.count()));
}

// Keeps looking for the engine's answer for a moment before waiting for it, when the process has
// a turn free: a read usually comes back within tens of microseconds, and a thread that went to
// sleep has to be woken first. Only the socket is looked at: libpq must not take the statement's
// rows in before they are asked for one at a time.
void awaitBriefly(PGconn* connection) {
    constexpr std::chrono::microseconds lookFor(150);
    const BriefLook look;
    if (!look)
        return;
    const auto until = std::chrono::steady_clock::now() + lookFor;
    pollfd socket{PQsocket(connection), POLLIN, 0};
    while (::poll(&socket, 1, 0) == 0 && std::chrono::steady_clock::now() < until)
        sched_yield();
}

} // namespace

void Connection::ResultDeleter::operator()(pg_result* result) const {
    PQclear(result);
}

Connection::Connection(const Login& login, Access access) : login_(login), access_(access) {
    open();
}

void Connection::open() {
    // Values come back in the forms the conversions read, whatever the server's defaults.
    QByteArray options = "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1 "
                         "-c bytea_output=hex";
    // At a zero operator cost PostgreSQL never runs a condition of the statement before a
    // row-level security policy's condition: it moves a leakproof condition ahead only when it
    // costs less than ten operators. Client statements sort, hash and keep temporary tables
    // within a few megabytes each.
    if (access_ == Access::ReadOnly)
        options += " -c default_transaction_read_only=on -c cpu_operator_cost=0 -c work_mem=4MB "
                   "-c hash_mem_multiplier=1 -c temp_buffers=8MB";
    // A writer needs the server that accepts writes. A reader takes the primary, or a standby
    // when told to: the entries that show it its rows name its server and its process there.
    const pq::Target target = login_.target.value_or(
        access_ == Access::ReadWrite ? pq::Target::ReadWrite : pq::Target::Primary);
    connection_ = pq::connect(login_.host, login_.port, login_.database, login_.user,
                              login_.password, options, target);
    ++openings_;
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo conectar con la base de datos %1 en %2 como %3: %4")
                        .arg(login_.database, pq::servers(login_.host, login_.port), login_.user,
                             QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed()));
    // The engine's notices (client statements can raise them) are nobody's business here.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
    releaseOnServer_ = false; // closing the connection drops every prepared statement
}

void Connection::deallocate(QByteArray& name) {
    if (releaseOnServer_)
        PQclear(PQexec(connection_.get(), ("DEALLOCATE " + name).constData()));
}

// A connection the server closed is opened again before the next statement; the statements it
// had prepared are gone with it. While no server takes it (the primary is down and no standby
// promoted yet) it is tried again until the statement's time is up. A transaction under way is
// gone with the connection: its caller hears of that, and the next statement reconnects.
void Connection::reconnectIfLost() {
    if (swollen_) {
        swollen_ = false;
        forgetSession();
        open();
        return;
    }
    if (PQstatus(connection_.get()) == CONNECTION_OK)
        return;
    if (transactionOpen_) {
        transactionOpen_ = false;
        lostConnection(connection_.get(), Loss::NotStored);
    }
    forgetSession();
    ++openings_;
    if (!pq::reconnect(connection_.get(), timeout_))
        fail(nullptr, connection_.get(), failure());
}

Failure Connection::failure(const PositionalStatement* statement) const {
    return {access_ == Access::ReadOnly, statement && statement->severalStatements, timeout_,
            access_ == Access::ReadOnly ? Loss::Nothing : atStake_};
}

// Runs `sql` and notes whether a transaction is open after it.
Connection::Result Connection::exec(const char* sql) {
    Result result(PQexec(connection_.get(), sql));
    const PGTransactionStatusType status = PQtransactionStatus(connection_.get());
    transactionOpen_ = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    return result;
}

void Connection::command(const char* sql) {
    runCommand(sql, Loss::NotStored);
}

void Connection::commit() {
    runCommand("COMMIT", Loss::Unknown);
}

void Connection::runCommand(const char* sql, Loss ifLost) {
    atStake_ = ifLost;
    reconnectIfLost();
    const bool idle = PQtransactionStatus(connection_.get()) == PQTRANS_IDLE;
    Result result(exec(sql));
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
        return;
    // A session the server ended while it was idle had nothing under way: the statement starts
    // again on a new one. Inside a transaction the loss is the caller's to hear about.
    if (idle && PQstatus(connection_.get()) != CONNECTION_OK) {
        reconnectIfLost();
        result = exec(sql);
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            return;
    }
    fail(result.get(), connection_.get(), failure());
}

// The statement's name on the server, prepared for these parameter types on first use.
QByteArray Connection::prepared(const PositionalStatement& statement, const BoundParams& bound) {
    const QString key = bound.typeKey() + QLatin1Char(';') + QString::fromUtf8(statement.text);
    if (const QByteArray* name = cache_.find(key))
        return *name;
    const QByteArray name = "quendal_" + QByteArray::number(++statementCount_);
    const Result result(PQprepare(connection_.get(), name.constData(), statement.text.constData(),
                                  bound.count(), bound.types()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(result.get(), connection_.get(), failure(&statement));
    return cache_.insert(key, name);
}

// A statement rewritten, bound and prepared, ready to execute.
struct Connection::Ready {
    PositionalStatement statement;
    BoundParams bound;
    QByteArray name;
};

Connection::Ready Connection::ready(const QString& sql, const Params& params) {
    PositionalStatement statement = positional(sql, Dialect::Postgres);
    limits::requirePlaceholderCount(statement);
    BoundParams bound(statement, params);
    reconnectIfLost();
    QByteArray name = prepared(statement, bound);
    return {std::move(statement), std::move(bound), std::move(name)};
}

Connection::Result Connection::run(const QString& sql, const Params& params) {
    const Ready statement = ready(sql, params);
    const BoundParams& bound = statement.bound;
    Result result(PQexecPrepared(connection_.get(), statement.name.constData(), bound.count(),
                                 bound.values(), bound.lengths(), bound.formats(), 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(result.get(), connection_.get(), failure(&statement.statement));
    return result;
}

// One client statement's round trip: the statement alone (prepared first when it is new, and
// after the drop of another session's statements) in a pipeline, and so in a transaction of its
// own, read-only by the session's default. The reader's grants keep out of its reach what would
// outlive that transaction (advisory locks of the session, notifications, large objects), and
// neither SET nor set_config reach the engine. Its rows are read one at a time, so that
// collecting them stops at the result limit.
class Connection::Pipeline {
public:
    explicit Pipeline(Connection& connection)
        : connection_(connection), pg_(connection.connection_.get()) {}
    ~Pipeline() { finish(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ResultSet read(const PositionalStatement& statement, const BoundParams& bound,
                   const QByteArray& name, bool prepare) {
        statement_ = &statement;
        if (PQenterPipelineMode(pg_) != 1)
            failWith(nullptr);
        entered_ = true;
        const bool deallocateFirst = std::exchange(connection_.deallocatePending_, false);
        const bool sent =
            (!deallocateFirst || PQsendQueryParams(pg_, "DEALLOCATE ALL", 0, nullptr, nullptr,
                                                   nullptr, nullptr, 0) == 1) &&
            (!prepare || PQsendPrepare(pg_, name.constData(), statement.text.constData(),
                                       bound.count(), bound.types()) == 1) &&
            PQsendQueryPrepared(pg_, name.constData(), bound.count(), bound.values(),
                                bound.lengths(), bound.formats(), 0) == 1 &&
            PQpipelineSync(pg_) == 1;
        if (!sent)
            failWith(nullptr);
        awaitBriefly(pg_);
        if (deallocateFirst)
            requireDone(next());
        if (prepare) {
            Result prepared = next();
            prepared_ = PQresultStatus(prepared.get()) == PGRES_COMMAND_OK;
            requireDone(std::move(prepared));
        }
        return rows();
    }

    // Reads what is left up to the pipeline's end and leaves the connection as it was: out of
    // any transaction, and without the prepared statements that a statement of the wrong kind
    // may have left.
    void finish() noexcept {
        if (!entered_)
            return;
        entered_ = false;
        for (int nulls = 0; nulls < 16;) {
            Result result(PQgetResult(pg_));
            if (!result) {
                if (PQstatus(pg_) != CONNECTION_OK)
                    break;
                ++nulls;
                continue;
            }
            nulls = 0;
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH)
                connection_.abandonCopy();
            if (status == PGRES_PIPELINE_SYNC)
                break;
        }
        lost_ = lost_ || PQstatus(pg_) != CONNECTION_OK;
        if (PQexitPipelineMode(pg_) != 1) {
            lost_ = true;
            connection_.forgetSession();
            ++connection_.openings_;
            PQreset(pg_); // nothing else gets a connection in an unknown state back
            return;
        }
        // A statement of the wrong kind (BEGIN, say) may have opened a transaction of its own.
        if (PQtransactionStatus(pg_) != PQTRANS_IDLE)
            PQclear(PQexec(pg_, "ROLLBACK"));
        if (deallocateAll_) {
            connection_.forgetPreparedStatements();
            PQclear(PQexec(pg_, "DEALLOCATE ALL"));
        }
    }

    bool prepared() const { return prepared_; }
    // The statement dropped every prepared statement of the session, its own among them.
    bool deallocatedAll() const { return deallocateAll_; }
    // The connection failed before the statement was answered.
    bool lost() const { return lost_; }

private:
    // The next query's result; the null that ends its results is read with it.
    Result next() {
        Result result(PQgetResult(pg_));
        connection_.discardResults();
        return result;
    }

    void requireDone(Result result) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            failWith(result.get());
    }

    [[noreturn]] void failWith(const pg_result* result) {
        lost_ = PQstatus(pg_) != CONNECTION_OK;
        fail(result, pg_, connection_.failure(statement_));
    }

    ResultSet rows() {
        QList<Row> rows;
        for (;;) {
            Result result = connection_.collectRows(rows);
            switch (PQresultStatus(result.get())) {
            case PGRES_TUPLES_OK:
                connection_.discardResults();
                return describe(result.get(), std::move(rows));
            case PGRES_COMMAND_OK:
                // Not a query (SET, PREPARE, LISTEN, ...). The rollback undoes most of what such
                // a statement does; the session's prepared statements it may have added or
                // dropped are not transactional, so they all go.
                connection_.discardResults();
                deallocateAll_ = true;
                throw backendErrors::readOnlyOnly();
            case PGRES_EMPTY_QUERY:
                connection_.discardResults();
                throw backendErrors::noStatement();
            case PGRES_COPY_OUT:
            case PGRES_COPY_IN:
            case PGRES_COPY_BOTH:
                connection_.abandonCopy();
                throw backendErrors::readOnlyOnly();
            default:
                connection_.discardResults();
                failWith(result.get());
            }
        }
    }

    Connection& connection_;
    PGconn* pg_;
    const PositionalStatement* statement_ = nullptr;
    bool entered_ = false;
    bool prepared_ = false;
    bool lost_ = false;
    bool deallocateAll_ = false;
};

// Only a query reaches the engine: EXPLAIN would show estimates made from every company's rows,
// and DO, SET or PREPARE would plan statements with settings of their own.
PositionalStatement Connection::clientStatement(const QString& sql) {
    PositionalStatement statement = positional(sql, Dialect::Postgres);
    limits::requirePlaceholderCount(statement);
    if (!statement.query)
        throw backendErrors::readOnlyOnly();
    return statement;
}

// The next statement's pipeline drops them on the server first, which saves a round trip.
void Connection::useFor(quint64 session) {
    if (session == session_)
        return;
    session_ = session;
    if (cache_.size() == 0)
        return;
    forgetPreparedStatements();
    deallocatePending_ = true;
}

// A session the server ended while it was idle fails the statement with lostInLastStatement():
// the caller shows the new session whom it serves before sending the statement again, since the
// new process could find another's entry in GN_LECTO (one replicated from a failed primary, say).
ResultSet Connection::readRows(const QString& sql, const Params& params) {
    const PositionalStatement statement = clientStatement(sql);
    const BoundParams bound(statement, params);
    const QString key = bound.typeKey() + QLatin1Char(';') + QString::fromUtf8(statement.text);
    lostInLastStatement_ = false;
    reconnectIfLost();
    applyTimeout();
    const QByteArray* cached = cache_.find(key);
    const QByteArray name = cached ? *cached : "quendal_" + QByteArray::number(++statementCount_);
    Pipeline pipeline(*this);
    std::optional<ResultSet> rows;
    std::exception_ptr failure;
    try {
        rows = pipeline.read(statement, bound, name, !cached);
    } catch (const Error&) {
        failure = std::current_exception();
    }
    pipeline.finish(); // the cache may need the connection out of the pipeline
    if (!cached && !pipeline.deallocatedAll() && (rows || pipeline.prepared()))
        cache_.insert(key, name);
    if (rows)
        return std::move(*rows);
    lostInLastStatement_ = pipeline.lost();
    std::rethrow_exception(failure);
}

// The running statement's rows, read one at a time so that collecting them stops at the result
// limit; returns the result that follows the last row.
Connection::Result Connection::collectRows(QList<Row>& rows) {
    PGconn* pg = connection_.get();
    PQsetSingleRowMode(pg);
    limits::ResultBudget budget(resultLimit_);
    for (;;) {
        Result result(PQgetResult(pg));
        if (PQresultStatus(result.get()) != PGRES_SINGLE_TUPLE)
            return result;
        try {
            qint64 sent = 0;
            for (int column = 0; column < PQnfields(result.get()); ++column)
                sent += PQgetlength(result.get(), 0, column);
            constexpr qint64 largeRow = 1024 * 1024;
            swollen_ = swollen_ || sent > largeRow;
            budget.expect(sent);
            Row row = storedRow(result.get(), 0);
            budget.add(row);
            rows.append(std::move(row));
        } catch (const Error&) {
            cancel();
            throw;
        }
    }
}

// Its own statements in the cursor's transaction; nothing of the client's.
void Connection::cursorCommand(const QByteArray& sql) {
    Result result(PQexec(connection_.get(), sql.constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get(), connection_.get(), failure());
}

// The statement is declared as it came, behind DECLARE: one statement, parameters bound apart,
// in a read-only transaction of the reader's role. A connection lost since the last statement
// is not replaced here, since a new process would not be the one the policies were shown.
std::optional<ResultSet> Connection::openCursor(const QString& sql, const Params& params,
                                                int firstRows) {
    const PositionalStatement statement = clientStatement(sql);
    const BoundParams bound(statement, params);
    lostInLastStatement_ = PQstatus(connection_.get()) != CONNECTION_OK;
    if (lostInLastStatement_)
        fail(nullptr, connection_.get(), failure());
    try {
        applyTimeout();
        cursorCommand("BEGIN TRANSACTION READ ONLY");
        const QByteArray declare = "DECLARE quendal_cursor NO SCROLL CURSOR FOR " + statement.text;
        Result declared(PQexecParams(connection_.get(), declare.constData(), bound.count(),
                                     bound.types(), bound.values(), bound.lengths(),
                                     bound.formats(), 0));
        if (PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
            // Not a query that a cursor can hold (another kind of statement, say): the caller
            // reads it as any other, and says why it refuses it if it does.
            const QByteArray state = PQresultErrorField(declared.get(), PG_DIAG_SQLSTATE);
            if (state == "42601" || state == "0A000") {
                closeCursor();
                return std::nullopt;
            }
            fail(declared.get(), connection_.get(), failure(&statement));
        }
        cursorOpen_ = true;
        QList<Row> rows;
        Result last = fetchInto(rows, "FORWARD " + QByteArray::number(firstRows));
        const bool more = rows.size() == firstRows;
        // An expression column takes its type from its first value: without one, every row.
        if (more && !typedByRows(last.get(), rows))
            last = fetchInto(rows, "ALL");
        ResultSet first = describe(last.get(), std::move(rows));
        cursorColumns_ = first.columns;
        if (!more || first.rows.size() > firstRows)
            closeCursor();
        return first;
    } catch (...) {
        lostInLastStatement_ = PQstatus(connection_.get()) != CONNECTION_OK;
        closeCursor();
        throw;
    }
}

Connection::Result Connection::fetchInto(QList<Row>& rows, const QByteArray& how) {
    const QByteArray fetch = "FETCH " + how + " FROM quendal_cursor";
    if (PQsendQuery(connection_.get(), fetch.constData()) != 1)
        fail(nullptr, connection_.get(), failure());
    Result last = collectRows(rows);
    discardResults();
    if (PQresultStatus(last.get()) != PGRES_TUPLES_OK)
        fail(last.get(), connection_.get(), failure());
    return last;
}

QList<Row> Connection::fetchCursor(int count) {
    QList<Row> rows;
    if (!cursorOpen_)
        return rows;
    try {
        fetchInto(rows, "FORWARD " + QByteArray::number(count));
    } catch (...) {
        closeCursor();
        throw;
    }
    if (rows.size() < count)
        closeCursor();
    for (Row& row : rows)
        for (qsizetype c = 0; c < row.size() && c < cursorColumns_.size(); ++c)
            row[c] = columns::toClient(row.at(c), cursorColumns_.at(c).type);
    return rows;
}

void Connection::closeCursor() noexcept {
    cursorOpen_ = false;
    if (PQstatus(connection_.get()) == CONNECTION_OK &&
        PQtransactionStatus(connection_.get()) != PQTRANS_IDLE)
        PQclear(PQexec(connection_.get(), "ROLLBACK"));
}

// Reads away what is left of the running statement's results.
void Connection::discardResults() {
    while (PGresult* rest = PQgetResult(connection_.get()))
        PQclear(rest);
}

// Asks the server to stop the running statement and reads away what it still sends.
void Connection::cancel() {
    if (PGcancel* request = PQgetCancel(connection_.get())) {
        char reason[256];
        PQcancel(request, reason, int(sizeof reason));
        PQfreeCancel(request);
    }
    discardResults();
}

QString Connection::serverHost() const {
    return QString::fromUtf8(PQhost(connection_.get()));
}

QString Connection::serverPort() const {
    return QString::fromUtf8(PQport(connection_.get()));
}

int Connection::backendPid() {
    reconnectIfLost();
    return PQbackendPID(connection_.get());
}

// Ends a COPY that a client's statement started, reading away what the engine sends, so that
// the connection serves the next statement.
void Connection::abandonCopy() {
    PGconn* connection = connection_.get();
    PQputCopyEnd(connection, "COPY no admitido");
    char* buffer = nullptr;
    while (PQgetCopyData(connection, &buffer, 0) > 0)
        PQfreemem(buffer);
    discardResults();
}

// The session's statements run under the timeout set last on it; a new session, or a new
// timeout, has it set again before the next client statement.
void Connection::applyTimeout() {
    if (sessionTimeout_ == timeout_)
        return;
    const Result result(PQexec(connection_.get(), timeLimit(timeout_).constData()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        lostInLastStatement_ = PQstatus(connection_.get()) != CONNECTION_OK;
        fail(result.get(), connection_.get(), failure());
    }
    sessionTimeout_ = timeout_;
}

void Connection::forgetSession() {
    forgetPreparedStatements();
    sessionTimeout_.reset();
}

void Connection::forgetPreparedStatements() {
    releaseOnServer_ = false;
    cache_.clear();
    releaseOnServer_ = true;
}

ResultSet Connection::query(const QString& sql, const Params& params) {
    if (access_ == Access::ReadOnly)
        return readRows(sql, params);
    return serverQuery(sql, params);
}

ResultSet Connection::serverQuery(const QString& sql, const Params& params) {
    atStake_ = transactionOpen_ ? Loss::NotStored : Loss::Nothing;
    if (transactionOpen_)
        return resultSet(run(sql, params).get());
    // Outside a transaction the server's own queries only read: one that a session the server
    // ended while it was idle could not answer runs again on a new session.
    try {
        return resultSet(run(sql, params).get());
    } catch (const Error&) {
        if (PQstatus(connection_.get()) == CONNECTION_OK)
            throw;
    }
    return resultSet(run(sql, params).get());
}

// Outside a transaction the statement commits on its own, so its loss leaves it unknown.
qint64 Connection::execute(const QString& sql, const Params& params) {
    atStake_ = transactionOpen_ ? Loss::NotStored : Loss::Unknown;
    return QByteArray(PQcmdTuples(run(sql, params).get())).toLongLong();
}

} // namespace appserver::postgres
