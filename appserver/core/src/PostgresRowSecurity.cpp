#include "PostgresRowSecurity.h"

namespace appserver::postgres {
namespace {

// One transaction, serialised between servers starting at once by a lock that ends with it.
constexpr const char* installation = R"(
BEGIN;
SELECT pg_catalog.pg_advisory_xact_lock(7400, 1);
CREATE TABLE IF NOT EXISTS public.gn_lecto (
    pid INTEGER NOT NULL PRIMARY KEY,
    cod_usua TEXT NOT NULL,
    tod_visi BOOLEAN NOT NULL,
    empresas SMALLINT[] NOT NULL
);
REVOKE ALL ON public.gn_lecto FROM PUBLIC;
DO $$ DECLARE g record; BEGIN
    FOR g IN SELECT DISTINCT grantee FROM information_schema.role_table_grants
             WHERE table_schema = 'public' AND table_name = 'gn_lecto'
             AND grantee NOT IN (current_user, 'PUBLIC') LOOP
        EXECUTE format('REVOKE ALL ON public.gn_lecto FROM %I', g.grantee);
    END LOOP;
END $$;
CREATE OR REPLACE FUNCTION quendal_todo_visible() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT COALESCE((SELECT tod_visi FROM public.gn_lecto
                           WHERE pid = pg_catalog.pg_backend_pid()), false) $$;
CREATE OR REPLACE FUNCTION quendal_empresas_visibles() RETURNS smallint[]
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT COALESCE((SELECT empresas FROM public.gn_lecto
                           WHERE pid = pg_catalog.pg_backend_pid()), '{}') $$;
CREATE OR REPLACE FUNCTION quendal_usuario_visible() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT (SELECT cod_usua FROM public.gn_lecto
                  WHERE pid = pg_catalog.pg_backend_pid()) $$;
DO $$ DECLARE t record; BEGIN
    FOR t IN SELECT c.oid, c.relname, c.relrowsecurity, bool_or(a.attname = 'cod_empr') AS by_company
             FROM pg_catalog.pg_class c
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
             JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND NOT a.attisdropped
             WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
             AND c.relname NOT IN ('gn_usuar', 'gn_usemp', 'gn_lecto')
             AND a.attname IN ('cod_empr', 'cod_usua')
             GROUP BY c.oid, c.relname, c.relrowsecurity LOOP
        -- Only what is missing: a policy replaced would lock out the readers of other servers.
        IF NOT t.relrowsecurity THEN
            EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', t.relname);
        END IF;
        CONTINUE WHEN EXISTS (SELECT FROM pg_catalog.pg_policy
                              WHERE polrelid = t.oid AND polname = 'quendal_sesion');
        EXECUTE format('CREATE POLICY quendal_sesion ON public.%I FOR SELECT USING '
                       '((SELECT public.quendal_todo_visible()) OR %s)', t.relname,
                       CASE WHEN t.by_company
                            THEN 'cod_empr = ANY (CAST((SELECT public.quendal_empresas_visibles()) AS smallint[]))'
                            ELSE 'cod_usua = (SELECT public.quendal_usuario_visible())' END);
    END LOOP;
END $$;
DELETE FROM public.gn_lecto WHERE pid NOT IN (SELECT pid FROM pg_catalog.pg_stat_activity);
COMMIT)";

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

void RowSecurity::install() {
    owner_.command(installation);
    requireEnforced();
}

void RowSecurity::requireEnforced() {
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
    const QString list = QLatin1Char('{') + companies.join(QLatin1Char(',')) + QLatin1Char('}');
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
    try {
        owner_.execute(upsert, params);
    } catch (const Error&) { // a session the server ended is only noticed now; once more
        owner_.execute(upsert, params);
    }
    shownPid_ = pid;
    shownKey_ = key;
}

bool RowSecurity::shownToReader() {
    return reader_.backendPid() == shownPid_;
}

} // namespace appserver::postgres
