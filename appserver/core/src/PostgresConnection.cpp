#include "PostgresConnection.h"

#include "BackendErrors.h"
#include "PostgresValues.h"
#include "RequestLimits.h"

#include <libpq-fe.h>

namespace appserver::postgres {

// Wraps one client statement: BEGIN READ ONLY with the timeout on creation, ROLLBACK on
// destruction, whatever happened in between. Session-level advisory locks outlive a rollback,
// so they are released in the same round trip.
class Connection::ReadOnlyTransaction {
public:
    explicit ReadOnlyTransaction(Connection& connection) : connection_(connection) {
        const QByteArray begin =
            QByteArrayLiteral("BEGIN TRANSACTION READ ONLY; SET LOCAL statement_timeout = ") +
            QByteArray::number(qint64(connection.timeout_.count()));
        connection_.command(begin.constData());
    }
    ~ReadOnlyTransaction() {
        PQclear(PQexec(connection_.connection_.get(),
                       "ROLLBACK; SELECT pg_catalog.pg_advisory_unlock_all()"));
    }
    ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
    ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

private:
    Connection& connection_;
};

void Connection::ResultDeleter::operator()(pg_result* result) const {
    PQclear(result);
}

Connection::Connection(const Login& login, Access access) : access_(access) {
    // Values come back in the forms the conversions read, whatever the server's defaults.
    QByteArray options = "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1 "
                         "-c bytea_output=hex";
    if (access == Access::ReadOnly)
        options += " -c default_transaction_read_only=on";
    connection_ =
        pq::connect(login.host, login.port, login.database, login.user, login.password, options);
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        throw Error(
            Error::Kind::Database,
            QStringLiteral("No se pudo conectar con la base de datos %1 en %2:%3 como %4: "
                           "%5")
                .arg(login.database, login.host)
                .arg(login.port)
                .arg(login.user, QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed()));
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
// had prepared are gone with it.
void Connection::reconnectIfLost() {
    if (PQstatus(connection_.get()) == CONNECTION_OK)
        return;
    forgetPreparedStatements();
    PQreset(connection_.get());
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        fail(nullptr, connection_.get(), failure());
}

Failure Connection::failure(const PositionalStatement* statement) const {
    return {access_ == Access::ReadOnly, statement && statement->severalStatements, timeout_};
}

void Connection::command(const char* sql) {
    reconnectIfLost();
    const bool idle = PQtransactionStatus(connection_.get()) == PQTRANS_IDLE;
    Result result(PQexec(connection_.get(), sql));
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
        return;
    // A session the server ended while it was idle had nothing under way: the statement starts
    // again on a new one. Inside a transaction the loss is the caller's to hear about.
    if (idle && PQstatus(connection_.get()) != CONNECTION_OK) {
        reconnectIfLost();
        result.reset(PQexec(connection_.get(), sql));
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
    if (statement.parameters.size() > limits::maxPlaceholders)
        throw backendErrors::tooManyPlaceholders(limits::maxPlaceholders);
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

// A client statement, its rows read one at a time so that collecting them stops at the result
// limit, before libpq or the server's reply hold more.
ResultSet Connection::readRows(const QString& sql, const Params& params) {
    reconnectIfLost();
    ReadOnlyTransaction transaction(*this);
    const Ready statement = ready(sql, params);
    const BoundParams& bound = statement.bound;
    PGconn* connection = connection_.get();
    if (!PQsendQueryPrepared(connection, statement.name.constData(), bound.count(), bound.values(),
                             bound.lengths(), bound.formats(), 0))
        fail(nullptr, connection, failure(&statement.statement));
    PQsetSingleRowMode(connection);
    limits::ResultBudget budget(resultLimit_);
    QList<Row> rows;
    for (;;) {
        Result result(PQgetResult(connection));
        switch (PQresultStatus(result.get())) {
        case PGRES_SINGLE_TUPLE: {
            Row row = storedRow(result.get(), 0);
            try {
                budget.add(row);
            } catch (const Error&) {
                cancel();
                throw;
            }
            rows.append(std::move(row));
            continue;
        }
        case PGRES_TUPLES_OK:
            discardResults();
            return describe(result.get(), std::move(rows));
        case PGRES_COMMAND_OK:
            // Not a query (SET, PREPARE, LISTEN, ...). The rollback undoes most of what such a
            // statement does; the session's prepared statements it may have added or dropped
            // are not transactional, so they all go.
            discardResults();
            forgetPreparedStatements();
            PQclear(PQexec(connection, "DEALLOCATE ALL"));
            throw backendErrors::readOnlyOnly();
        case PGRES_EMPTY_QUERY:
            discardResults();
            throw backendErrors::noStatement();
        case PGRES_COPY_OUT:
        case PGRES_COPY_IN:
        case PGRES_COPY_BOTH:
            abandonCopy();
            throw backendErrors::readOnlyOnly();
        default:
            discardResults();
            fail(result.get(), connection, failure(&statement.statement));
        }
    }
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

void Connection::forgetPreparedStatements() {
    releaseOnServer_ = false;
    cache_.clear();
    releaseOnServer_ = true;
}

ResultSet Connection::query(const QString& sql, const Params& params) {
    if (access_ == Access::ReadOnly)
        return readRows(sql, params);
    return resultSet(run(sql, params).get());
}

qint64 Connection::execute(const QString& sql, const Params& params) {
    return QByteArray(PQcmdTuples(run(sql, params).get())).toLongLong();
}

} // namespace appserver::postgres
