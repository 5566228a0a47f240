/*
 * Turns SQLite result codes into the exceptions the rest of the server catches, with messages for
 * the user. fail() picks the kind of error from the primary code and leaves constraint violations
 * to constraintError(), which reads the extended code.
 */
#include "SqliteErrors.h"

#include "Backend.h"

#include <sqlite3.h>

namespace appserver::sqlite {
namespace {

// Needs the extended code: a plain SQLITE_CONSTRAINT matches no case here and comes out as
// Rule::Check.
ConstraintError constraintError(int rc, const QString& message) {
    using Rule = ConstraintError::Rule;
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return {Rule::Unique, {}, message};
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return {Rule::ForeignKey, {}, message};
    case SQLITE_CONSTRAINT_NOTNULL:
        // "NOT NULL constraint failed: TABLE.COLUMN"
        return {Rule::NotNull, message.section(QLatin1Char('.'), -1).trimmed(), message};
    default:
        return {Rule::Check, {}, message};
    }
}

} // namespace

QString readOnlyRefusal() {
    return QStringLiteral("La sentencia fue rechazada: este proveedor solo admite consultas de "
                          "lectura (SELECT).");
}

void fail(sqlite3* db, int rc) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
    // SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        throw constraintError(rc, message);
    case SQLITE_AUTH:
    case SQLITE_READONLY:
        throw Error(Error::Kind::Refused, readOnlyRefusal());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw Error(Error::Kind::Database,
                    QStringLiteral("La base de datos está ocupada por otro usuario; intente de "
                                   "nuevo en unos momentos."));
    default:
        throw Error(Error::Kind::Database,
                    QStringLiteral("Error de la base de datos: %1").arg(message));
    }
}

} // namespace appserver::sqlite
