/*
 * Shows PostgreSQL's reader connection the rows of one identity at a time. prepare() first tests
 * the set-up with two catalogue queries, one as the role of owner_ and one, through
 * requireEnforced(), as the reader's role, and throws when either finds something. showRowsTo()
 * then writes through owner_ a GN_LECTO row keyed by the process id of the reader's session.
 * shownPid_ and shownKey_ remember the last row written, which spares a repeated write and lets
 * shownToReader() check the session.
 */
#include "PostgresRowSecurity.h"

namespace appserver::postgres {
namespace {

// The tables whose rows the policies hide (as the schema's creation names them), with what is
// missing for each: row-level security, its policy, or the writer's right to change it.
constexpr const char* unprotected = R"(
SELECT c.relname || CASE WHEN NOT c.relrowsecurity OR NOT EXISTS (
           SELECT FROM pg_catalog.pg_policy p WHERE p.polrelid = c.oid
           AND p.polname = 'quendal_sesion') THEN ' (sin política)'
       ELSE ' (el escritor no la puede modificar)' END AS TABLA
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
AND c.relname NOT IN ('gn_usuar', 'gn_usemp', 'gn_lecto')
AND EXISTS (SELECT FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid
            AND NOT a.attisdropped AND a.attname IN ('cod_empr', 'cod_usua'))
AND (NOT c.relrowsecurity
     OR NOT EXISTS (SELECT FROM pg_catalog.pg_policy p WHERE p.polrelid = c.oid
                    AND p.polname = 'quendal_sesion')
     OR NOT (pg_catalog.pg_has_role(current_user, c.relowner, 'MEMBER')
             OR (SELECT rolbypassrls FROM pg_catalog.pg_roles WHERE rolname = current_user)
             OR EXISTS (SELECT FROM pg_catalog.pg_policy p WHERE p.polrelid = c.oid
                        AND p.polname = 'quendal_escritor'
                        AND (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = current_user)
                            = ANY (p.polroles))))
UNION ALL
SELECT 'GN_LECTO (no existe)' WHERE pg_catalog.to_regclass('public.gn_lecto') IS NULL
ORDER BY 1)";

// What lets the reader see past the policies, or an empty text.
constexpr const char* bypasses = R"(
SELECT CASE
    WHEN r.rolbypassrls THEN 'bypass'
    WHEN EXISTS (SELECT FROM pg_catalog.pg_class c WHERE c.relrowsecurity
                 AND pg_catalog.pg_has_role(r.oid, c.relowner, 'MEMBER')) THEN 'owner'
    WHEN EXISTS (SELECT FROM pg_catalog.pg_roles o WHERE o.oid <> r.oid
                 AND (o.rolsuper OR o.rolbypassrls)
                 AND pg_catalog.pg_has_role(r.oid, o.oid, 'MEMBER')) THEN 'member'
    WHEN EXISTS (SELECT FROM pg_catalog.pg_class c
                 JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
                 WHERE c.relkind IN ('v', 'm')
                 AND n.nspname NOT IN ('pg_catalog', 'information_schema')
                 AND pg_catalog.has_table_privilege(c.oid, 'SELECT')) THEN 'view'
    WHEN pg_catalog.has_table_privilege(pg_catalog.to_regclass('public.gn_lecto'), 'SELECT')
         THEN 'sessions'
    ELSE '' END AS BYPASS
FROM pg_catalog.pg_roles r WHERE r.rolname = current_user)";

} // namespace

// The catalogue query has to come back empty: one unprotected table is enough to refuse the
// database, and the message names all that were found. GN_LECTO is cleaned only after both checks
// have passed.
void RowSecurity::prepare() {
    QStringList missing;
    for (const Row& row : owner_.query(QString::fromLatin1(unprotected), {}).rows)
        missing << row.value(0).toString().toUpper();
    if (!missing.isEmpty())
        throw Error(Error::Kind::Database,
                    QStringLiteral("La base de datos no oculta a cada sesión las filas de otras "
                                   "empresas: %1. Créela con quendal-appserver --init.")
                        .arg(missing.join(QStringLiteral(", "))));
    requireEnforced();
    // An ended session leaves its row behind, and the operating system may give its pid to a later
    // session, which would then find an identity already set.
    owner_.execute(QStringLiteral("DELETE FROM public.gn_lecto WHERE pid NOT IN "
                                  "(SELECT pid FROM pg_catalog.pg_stat_activity)"),
                   {});
}

void RowSecurity::requireEnforced() {
    // The CASE stops at its first match, so a role with BYPASSRLS that also owns a table is
    // reported as 'bypass' alone.
    const QString bypass =
        reader_.query(QString::fromLatin1(bypasses), {}).rows.value(0).value(0).toString();
    if (bypass.isEmpty())
        return;
    const QString reason =
        bypass == QLatin1String("bypass") ? QStringLiteral("tiene el atributo BYPASSRLS")
        : bypass == QLatin1String("owner")
            ? QStringLiteral("es dueño de una tabla o miembro de su dueño")
        : bypass == QLatin1String("member")
            ? QStringLiteral("es miembro de un rol superusuario o con BYPASSRLS")
        : bypass == QLatin1String("view")
            ? QStringLiteral("puede leer una vista, que lee las tablas como su dueño")
            : QStringLiteral("puede leer la tabla de sesiones GN_LECTO");
    throw Error(Error::Kind::Database,
                QStringLiteral("El rol de consulta de los clientes %1; no se le pueden ocultar las "
                               "filas de otras empresas.")
                    .arg(reason));
}

void RowSecurity::showRowsTo(const Identity& who) {
    QStringList companies;
    for (const int company : who.companies)
        companies << QString::number(company);
    // A PostgreSQL array literal: companies 1 and 3 give {1,3}, and no company gives {}, an empty
    // array. A number above 32767 makes the CAST to smallint[] fail.
    const QString list = QLatin1Char('{') + companies.join(QLatin1Char(',')) + QLatin1Char('}');
    // The user goes last: the parts before it hold no line break, so two different identities
    // cannot give the same key. A trusted ANA with companies 1 and 3 gives "*", "{1,3}" and "ANA"
    // on three lines.
    const QString key =
        QStringList{who.trusted ? QStringLiteral("*") : QString(), list, who.user}.join(u'\n');
    const int pid = reader_.backendPid();
    if (pid == shownPid_ && key == shownKey_)
        return;
    const QString upsert =
        QStringLiteral("INSERT INTO public.gn_lecto (pid, cod_usua, tod_visi, empresas) "
                       "VALUES (:PID, :COD_USUA, :TOD_VISI, CAST(:EMPRESAS AS smallint[])) "
                       "ON CONFLICT (pid) DO UPDATE SET cod_usua = excluded.cod_usua, "
                       "tod_visi = excluded.tod_visi, empresas = excluded.empresas");
    const Params params{
        {QStringLiteral("PID"), pid},
        {QStringLiteral("COD_USUA"), who.user},
        {QStringLiteral("TOD_VISI"), who.trusted ? QStringLiteral("t") : QStringLiteral("f")},
        {QStringLiteral("EMPRESAS"), list}};
    // Repeating the statement is harmless, since ON CONFLICT turns a second insert for the same
    // pid into an update with the same values. An error of the second attempt goes to the caller.
    try {
        owner_.execute(upsert, params);
    } catch (const Error&) { // a session the server ended is only noticed now; once more
        owner_.execute(upsert, params);
    }
    // Set only after the write succeeded: a throw above keeps the former pair, so the next call
    // for this identity writes again.
    shownPid_ = pid;
    shownKey_ = key;
}

// Compares the session only, not the identity: false means that the reader's pid is no longer the
// one the last row was written for.
bool RowSecurity::shownToReader() {
    return reader_.backendPid() == shownPid_;
}

} // namespace appserver::postgres
