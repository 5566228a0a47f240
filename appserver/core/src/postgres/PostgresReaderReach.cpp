/*
 * Asks the server, as the reader's own role, whether it may execute any of a fixed list of
 * built-in functions, and throws an error naming the first one found.
 */
#include "PostgresReaderReach.h"

namespace appserver::postgres {
namespace {

// The first such function the connected role may call, or nothing.
constexpr const char* reachable = R"(
SELECT p.oid::pg_catalog.regprocedure::text AS NAME FROM pg_catalog.pg_proc p
WHERE p.pronamespace = 'pg_catalog'::pg_catalog.regnamespace
AND p.proname IN ('pg_advisory_lock', 'pg_advisory_lock_shared', 'pg_try_advisory_lock',
                  'pg_try_advisory_lock_shared', 'pg_notify', 'pg_logical_emit_message',
                  'lo_create', 'lo_creat', 'lo_from_bytea', 'lo_import', 'lo_put', 'lowrite',
                  'lo_truncate', 'lo_truncate64', 'lo_unlink')
AND pg_catalog.has_function_privilege(p.oid, 'EXECUTE')
ORDER BY 1 LIMIT 1)";

} // namespace

// The query has to run on `reader` itself, because has_function_privilege() without a role
// argument tests the current user. No row gives an empty name, which passes. If both lo_unlink and
// pg_notify were executable, the sorting would report only lo_unlink(oid).
void requireNothingLeftBehind(Connection& reader) {
    const QString function =
        reader.query(QString::fromLatin1(reachable), {}).rows.value(0).value(0).toString();
    if (function.isEmpty())
        return;
    throw Error(Error::Kind::Database,
                QStringLiteral("El rol de consulta de los clientes puede ejecutar %1, cuyo "
                               "efecto sobreviviría a la sentencia; quíteselo con "
                               "quendal-appserver upgrade, como superusuario de PostgreSQL.")
                    .arg(function));
}

} // namespace appserver::postgres
