/*
 * Turns a failed libpq call into the exception the server reports, and never returns normally.
 * fail() sorts the failure in a fixed order: first a connection that is gone, then a result
 * without an SQLSTATE, then the SQLSTATE itself, from single codes to a catch-all. The caller's
 * Failure decides between readings of the same code, such as a cancelled statement on a client's
 * connection or on the server's own.
 */
#include "PostgresErrors.h"

#include "Backend.h"
#include "BackendErrors.h"

#include <libpq-fe.h>

namespace appserver::postgres {
namespace {

// A null result and a field the server did not send both give an empty string, so callers need
// only test isEmpty().
QString field(const PGresult* result, int code) {
    const char* text = result ? PQresultErrorField(result, code) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// libpq refused the statement itself (too many parameters, say) and the connection is fine.
[[noreturn]] void refusedByDriver(const PGresult* result, const PGconn* connection) {
    // Without a result, or with one that has no text, the connection's own last message is used.
    const char* text = result ? PQresultErrorMessage(result) : "";
    if (!text || !*text)
        text = PQerrorMessage(connection);
    throw Error(Error::Kind::Refused,
                QStringLiteral("El controlador de PostgreSQL rechazó la sentencia: %1")
                    .arg(QString::fromUtf8(text).trimmed()));
}

} // namespace

void lostConnection(const PGconn* connection, Loss loss) {
    const QString cause = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    switch (loss) {
    case Loss::NotStored:
        throw Error(Error::Kind::Database,
                    QStringLiteral("Se perdió la conexión con la base de datos y el cambio no se "
                                   "guardó; puede repetirlo. (%1)")
                        .arg(cause));
    case Loss::Unknown:
        throw Error(Error::Kind::Database,
                    QStringLiteral("Se perdió la conexión con la base de datos mientras se "
                                   "guardaba el cambio: puede que se haya guardado o no. Vuelva a "
                                   "leer los datos antes de repetirlo. (%1)")
                        .arg(cause));
    // Leaves the switch for the general message below, so that this case throws too.
    case Loss::Nothing:
        break;
    }
    throw Error(Error::Kind::Database,
                QStringLiteral("Se perdió la conexión con la base de datos: %1").arg(cause));
}

void fail(const PGresult* result, const PGconn* connection, const Failure& failure) {
    const QString state = field(result, PG_DIAG_SQLSTATE);
    // Tested before any code is read: a server ending the session can still send an SQLSTATE, and
    // reporting that would hide whether the change was stored.
    if (PQstatus(connection) != CONNECTION_OK)
        lostConnection(connection, failure.loss);
    if (state.isEmpty())
        refusedByDriver(result, connection);
    const QString message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    using Rule = ConstraintError::Rule;
    if (state == QLatin1String("23505"))
        throw ConstraintError(Rule::Unique, {}, message);
    if (state == QLatin1String("23503"))
        throw ConstraintError(Rule::ForeignKey, {}, message);
    if (state == QLatin1String("23502"))
        throw ConstraintError(Rule::NotNull, field(result, PG_DIAG_COLUMN_NAME).toUpper(), message);
    // Must follow the three exact codes, which share this prefix; 23514, a failed CHECK, ends
    // here.
    if (state.startsWith(QLatin1String("23")))
        throw ConstraintError(Rule::Check, {}, message);
    if (state == QLatin1String("57014")) {
        if (failure.readOnly)
            throw backendErrors::timedOut(failure.timeout);
        throw Error(Error::Kind::Timeout,
                    QStringLiteral("La base de datos canceló la sentencia: %1").arg(message));
    }
    // Grants and the read-only transaction refuse what the client's role may not do.
    if (failure.readOnly && (state == QLatin1String("42501") || state == QLatin1String("25006")))
        throw backendErrors::readOnlyOnly();
    // PostgreSQL gives 42601 for any syntax error, so without severalStatements a plain typing
    // mistake goes on to engine() with the server's message.
    if (state == QLatin1String("42601") && failure.severalStatements)
        throw backendErrors::oneStatementOnly();
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") ||
        state == QLatin1String("55P03"))
        throw backendErrors::busy();
    throw backendErrors::engine(message);
}

} // namespace appserver::postgres
