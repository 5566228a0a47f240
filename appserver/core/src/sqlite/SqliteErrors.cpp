/*
 * Turns a failed SQLite call into the exception the callers see: constraint violations become a
 * ConstraintError naming the broken rule, other codes a back-end error. The connection's last
 * message must still belong to the failed call.
 */
#include "SqliteErrors.h"

#include "Backend.h"
#include "BackendErrors.h"

#include <sqlite3.h>

namespace appserver::sqlite {
namespace {

ConstraintError constraintError(int rc, const QString& message) {
    using Rule = ConstraintError::Rule;
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return {Rule::Unique, {}, message};
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return {Rule::ForeignKey, {}, message};
    // The text after the last dot is the column: "ORDERS.CITY" gives CITY.
    case SQLITE_CONSTRAINT_NOTNULL:
        // "NOT NULL constraint failed: TABLE.COLUMN"
        return {Rule::NotNull, message.section(QLatin1Char('.'), -1).trimmed(), message};
    default:
        return {Rule::Check, {}, message};
    }
}

} // namespace

void fail(sqlite3* db, int rc) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19,
    // SQLITE_CONSTRAINT. The whole rc goes on to tell the rules apart.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        throw constraintError(rc, message);
    case SQLITE_AUTH:
    case SQLITE_READONLY:
        throw backendErrors::readOnlyOnly();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw backendErrors::busy();
    case SQLITE_NOMEM:
        throw backendErrors::outOfMemory();
    case SQLITE_TOOBIG:
        throw backendErrors::valueTooLarge();
    default:
        throw backendErrors::engine(message);
    }
}

} // namespace appserver::sqlite
