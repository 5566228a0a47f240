#include "PostgresConnection.h"

#include "BackendErrors.h"
#include "PostgresValues.h"

#include <libpq-fe.h>

#include <QScopeGuard>

namespace appserver::postgres {

namespace {

// Sends a statement of the server's own, without parameters, into the pipeline.
bool sendCommand(PGconn* connection, const char* sql) {
    return PQsendQueryParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

} // namespace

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

Connection::Result Connection::run(const QString& sql, const Params& params) {
    const PositionalStatement statement = positional(sql, Dialect::Postgres);
    const BoundParams bound(statement, params);
    reconnectIfLost();
    Result result;
    if (access_ == Access::ReadOnly) {
        result = readInOneRoundTrip(statement, bound);
    } else {
        const QByteArray name = prepared(statement, bound);
        result.reset(PQexecPrepared(connection_.get(), name.constData(), bound.count(),
                                    bound.values(), bound.lengths(), bound.formats(), 0));
    }
    switch (PQresultStatus(result.get())) {
    case PGRES_TUPLES_OK:
        return result;
    case PGRES_COMMAND_OK:
        if (access_ == Access::ReadOnly) {
            // Not a query (SET, PREPARE, DEALLOCATE, ...). The rollback undoes most of what such
            // a statement does; the session's prepared statements it may have added or dropped
            // are not transactional, so they all go.
            forgetPreparedStatements();
            PQclear(PQexec(connection_.get(), "DEALLOCATE ALL"));
            throw backendErrors::readOnlyOnly();
        }
        return result;
    case PGRES_EMPTY_QUERY:
        throw backendErrors::noStatement();
    case PGRES_COPY_OUT:
    case PGRES_COPY_IN:
    case PGRES_COPY_BOTH:
        throw backendErrors::readOnlyOnly();
    default:
        fail(result.get(), connection_.get(), failure(&statement));
    }
}

// A client statement costs one round trip: BEGIN READ ONLY, this statement's timeout, the
// statement (prepared first when it is new) and ROLLBACK travel together in a pipeline, and the
// rollback takes away whatever the statement set, even when it failed. A session the server
// ended while it was idle is replaced and the statement sent once more: it changed nothing.
Connection::Result Connection::readInOneRoundTrip(const PositionalStatement& statement,
                                                  const BoundParams& bound) {
    const QString key = bound.typeKey() + QLatin1Char(';') + QString::fromUtf8(statement.text);
    for (int attempt = 0;; ++attempt) {
        const QByteArray* cached = cache_.find(key);
        const QByteArray name =
            cached ? *cached : "quendal_" + QByteArray::number(++statementCount_);
        Pipeline sent = pipeline(statement, bound, name, !cached);
        if (!sent.lost || attempt > 0) {
            if (!cached && sent.prepared)
                cache_.insert(key, name);
            if (sent.failed)
                fail(sent.failed.get(), connection_.get(), failure(&statement));
            return std::move(sent.statement);
        }
        reconnectIfLost();
    }
}

Connection::Pipeline Connection::pipeline(const PositionalStatement& statement,
                                          const BoundParams& bound, const QByteArray& name,
                                          bool prepare) {
    PGconn* connection = connection_.get();
    Pipeline out;
    if (PQenterPipelineMode(connection) != 1) {
        out.lost = true;
        return out;
    }
    const QByteArray timeout = QByteArray::number(qint64(timeout_.count()));
    const char* timeoutValue = timeout.constData();
    const bool sent =
        sendCommand(connection, "BEGIN TRANSACTION READ ONLY") &&
        PQsendQueryParams(connection, "SELECT pg_catalog.set_config('statement_timeout', $1, true)",
                          1, nullptr, &timeoutValue, nullptr, nullptr, 0) == 1 &&
        (!prepare || PQsendPrepare(connection, name.constData(), statement.text.constData(),
                                   bound.count(), bound.types()) == 1) &&
        PQsendQueryPrepared(connection, name.constData(), bound.count(), bound.values(),
                            bound.lengths(), bound.formats(), 0) == 1 &&
        sendCommand(connection, "ROLLBACK") && PQpipelineSync(connection) == 1;

    // Each query's results end with a null; the sync comes last.
    const auto next = [&]() -> Result {
        Result result(PQgetResult(connection));
        if (const ExecStatusType status = PQresultStatus(result.get());
            status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH)
            abandonCopy();
        else
            while (PGresult* rest = PQgetResult(connection))
                PQclear(rest);
        return result;
    };
    const auto note = [&out](Result result) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (!out.failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            status != PGRES_PIPELINE_ABORTED)
            out.failed = std::move(result);
    };
    if (sent) {
        note(next()); // BEGIN
        note(next()); // the timeout
        if (prepare) {
            Result prepared = next();
            out.prepared = PQresultStatus(prepared.get()) == PGRES_COMMAND_OK;
            note(std::move(prepared));
        }
        out.statement = next();
        if (PQresultStatus(out.statement.get()) == PGRES_FATAL_ERROR) {
            out.failed = std::move(out.statement);
        }
        note(next()); // ROLLBACK
        Result sync(PQgetResult(connection));
        out.lost = PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC;
    } else {
        out.lost = true;
    }
    out.lost = out.lost && PQstatus(connection) != CONNECTION_OK;
    if (PQexitPipelineMode(connection) != 1 || out.lost) {
        out.lost = true;
        return out;
    }
    // A failure in the pipeline leaves the transaction aborted, and ROLLBACK was skipped.
    if (PQtransactionStatus(connection) != PQTRANS_IDLE)
        PQclear(PQexec(connection, "ROLLBACK"));
    return out;
}

// Ends a COPY that a client's statement started, reading away what the engine sends, so that
// the connection serves the next statement.
void Connection::abandonCopy() {
    PGconn* connection = connection_.get();
    PQputCopyEnd(connection, "COPY no admitido");
    char* buffer = nullptr;
    while (PQgetCopyData(connection, &buffer, 0) > 0)
        PQfreemem(buffer);
    while (PGresult* rest = PQgetResult(connection))
        PQclear(rest);
}

void Connection::forgetPreparedStatements() {
    releaseOnServer_ = false;
    cache_.clear();
    releaseOnServer_ = true;
}

ResultSet Connection::query(const QString& sql, const Params& params) {
    return resultSet(run(sql, params).get());
}

qint64 Connection::execute(const QString& sql, const Params& params) {
    return QByteArray(PQcmdTuples(run(sql, params).get())).toLongLong();
}

} // namespace appserver::postgres
