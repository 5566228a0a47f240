/*
 * Splits the work between two PostgreSQL logins. The server's own queries, changes and
 * transactions run on writer_, while statements from clients run on reader_ or, in batches,
 * through cursors_. The constructor refuses a reader role with too many rights, so no backend
 * exists with one. rowSecurity_ ties a client statement to the identity it serves and also notes
 * committed changes when readers may be on a standby.
 */
#include "PostgresBackend.h"

#include "PostgresReaderReach.h"
#include "RequestLimits.h"

namespace appserver {

PostgresBackend::PostgresBackend(const postgres::Login& writer, const postgres::Login& reader)
    : writer_(writer, postgres::Connection::Access::ReadWrite),
      reader_(reader, postgres::Connection::Access::ReadOnly),
      sessions_(writer, postgres::Connection::Access::ReadWrite), rowSecurity_(sessions_, reader_),
      cursors_(std::make_shared<postgres::CursorConnections>(reader, sessions_)),
      readersOnStandby_(reader.target == pq::Target::PreferStandby) {
    // The role is checked before anything is installed, so a refused role throws before install()
    // runs.
    requireReadOnlyRole();
    rowSecurity_.install(writer);
}

// A superuser passes every grant; any other role is checked table by table.
void PostgresBackend::requireReadOnlyRole() {
    // Yields "*" for a superuser, the first writable relation by name for another role, or NULL
    // when there is none. The relation kinds are tables, partitioned tables, views, materialized
    // views and foreign tables. has_table_privilege() with a list is true when one of the
    // privileges is held, so TRUNCATE alone is enough to be refused.
    const ResultSet found = reader_.query(
        QStringLiteral(
            "SELECT CASE WHEN r.rolsuper THEN '*' ELSE (SELECT n.nspname || '.' || c.relname "
            "FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
            "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
            "AND pg_catalog.has_table_privilege(c.oid, 'INSERT, UPDATE, DELETE, TRUNCATE') "
            "ORDER BY 1 LIMIT 1) END AS WRITABLE "
            "FROM pg_catalog.pg_roles r WHERE r.rolname = current_user"),
        {});
    // NULL turns into an empty string, which is the accepted case and leads to the two further
    // checks.
    const QString writable = found.rows.value(0).value(0).toString();
    if (writable.isEmpty()) {
        requireHiddenPasswords();
        postgres::requireNothingLeftBehind(reader_);
        return;
    }
    throw Error(Error::Kind::Database,
                writable == QLatin1String("*")
                    ? QStringLiteral("El rol de consulta de los clientes es superusuario; debe ser "
                                     "un rol que solo pueda leer (SELECT).")
                    : QStringLiteral("El rol de consulta de los clientes puede modificar la tabla "
                                     "%1; debe ser un rol que solo pueda leer (SELECT).")
                          .arg(writable));
}

// Client statements run as the reader, so it must not see the sign-on tables' hashes, nor the
// history, which the server shows for the user's own companies only.
void PostgresBackend::requireHiddenPasswords() {
    // to_regclass() gives NULL for a table that does not exist, which makes the privilege NULL as
    // well; COALESCE turns that into false, so a database without these tables passes.
    const ResultSet found = reader_.query(
        QStringLiteral("SELECT COALESCE(pg_catalog.has_table_privilege("
                       "pg_catalog.to_regclass('gn_usuar'), 'SELECT'), false) "
                       "OR COALESCE(pg_catalog.has_table_privilege("
                       "pg_catalog.to_regclass('gn_usemp'), 'SELECT'), false) AS VISIBLE, "
                       "COALESCE(pg_catalog.has_table_privilege("
                       "pg_catalog.to_regclass('gn_histo'), 'SELECT'), false) AS HISTORY"),
        {});
    if (found.rows.value(0).value(0).toBool())
        throw Error(Error::Kind::Database,
                    QStringLiteral("El rol de consulta de los clientes puede leer los usuarios "
                                   "(GN_USUAR, GN_USEMP); retire ese permiso."));
    if (found.rows.value(0).value(1).toBool())
        throw Error(Error::Kind::Database,
                    QStringLiteral("El rol de consulta de los clientes puede leer el historial "
                                   "de cambios (GN_HISTO); retire ese permiso."));
}

// Runs on the writer, so between begin() and commit() it sees the changes not yet committed.
ResultSet PostgresBackend::query(const QString& sql, const Params& params) {
    return writer_.query(sql, params);
}

// A change committed is noted for the readers on a standby, which wait until it is replayed.
qint64 PostgresBackend::execute(const QString& sql, const Params& params) {
    const qint64 changed = writer_.execute(sql, params);
    // Inside a transaction nothing is committed yet, so the note is left to commit().
    if (readersOnStandby_ && !writer_.inTransaction())
        postgres::RowSecurity::noteWrite(writer_);
    return changed;
}

// Makes at most two runs. The first result is dropped if the reader no longer counts as shown, and
// a first error is swallowed only when the session was lost in that statement; an ordinary SQL
// error reaches the caller at once. The outcome of the second run is final.
ResultSet PostgresBackend::queryReadOnly(const Identity& who, const QString& sql,
                                         const Params& params) {
    limits::requireStatementSize(sql, params);
    // A statement runs only on a process shown whom it serves: once more when the reader's
    // session was lost before it answered, or was replaced during it, after showing the new one.
    for (int attempt = 0;; ++attempt) {
        // Must come before the query in each round, because a replaced session has not been told
        // whose rows to show.
        rowSecurity_.showRowsTo(who);
        reader_.useFor(who.session);
        try {
            ResultSet result = reader_.query(sql, params);
            if (attempt > 0 || rowSecurity_.shownToReader())
                return result;
        } catch (const Error&) {
            if (attempt > 0 || !reader_.lostInLastStatement())
                throw;
        }
    }
}

BatchedResult PostgresBackend::queryReadOnlyBatched(const Identity& who, const QString& sql,
                                                    const Params& params, int firstRows) {
    limits::requireStatementSize(sql, params);
    // cursors_ may decline by returning an empty optional. The query then runs on reader_ and
    // comes back whole, with a null cursor to say that nothing is left to fetch.
    if (std::optional<BatchedResult> batched = cursors_->query(who, sql, params, firstRows))
        return std::move(*batched);
    return {queryReadOnly(who, sql, params), nullptr};
}

// The timeout has to reach each connection holder separately; one left out would keep its former
// limit.
void PostgresBackend::setStatementTimeout(std::chrono::milliseconds timeout) {
    writer_.setTimeout(timeout);
    sessions_.setTimeout(timeout);
    reader_.setTimeout(timeout);
    cursors_->setTimeout(timeout);
}

// Applies to the read-only paths; results read through writer_ are not given this limit.
void PostgresBackend::setResultLimit(qint64 bytes) {
    reader_.setResultLimit(bytes);
    cursors_->setResultLimit(bytes);
}

void PostgresBackend::begin() {
    writer_.command("BEGIN");
}
void PostgresBackend::commit() {
    writer_.commit();
    // Noted after the commit has succeeded: if commit() throws, no write is recorded. rollback()
    // has nothing to note.
    if (readersOnStandby_)
        postgres::RowSecurity::noteWrite(writer_);
}
void PostgresBackend::rollback() {
    writer_.command("ROLLBACK");
}

// Lists the tables of the first existing schema on the writer's search path; views are not part of
// pg_tables.
QStringList PostgresBackend::tableNames() {
    QStringList names;
    for (const QVariantList& row :
         writer_
             .query(QStringLiteral("SELECT tablename AS NAME FROM pg_catalog.pg_tables WHERE "
                                   "schemaname = current_schema()"),
                    {})
             .rows)
        names.append(row.value(0).toString());
    return names;
}

// Builds a condition that also matches when both sides are NULL, which "=" would not. For COD_TALL
// and parameter OLD it gives "rtrim(COD_TALL) IS NOT DISTINCT FROM :OLD", so a stored "M  " equals
// a sent "M". A time stored as 10:15:30.123456 is cut to 10:15:30.123 before it is compared.
QString PostgresBackend::sameValue(const Column& column, const QString& parameter) const {
    switch (column.type) {
    case ColumnType::FixedChar: // CHAR(n) comes back padded with blanks; clients send none
        return QStringLiteral("rtrim(%1) IS NOT DISTINCT FROM :%2").arg(column.name, parameter);
    case ColumnType::DateTime: // clients hold milliseconds; the engine may store microseconds
        return QStringLiteral("date_trunc('milliseconds', %1) IS NOT DISTINCT FROM :%2")
            .arg(column.name, parameter);
    default:
        return QStringLiteral("%1 IS NOT DISTINCT FROM :%2").arg(column.name, parameter);
    }
}

} // namespace appserver
