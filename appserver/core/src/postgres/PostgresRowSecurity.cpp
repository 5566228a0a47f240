#include "PostgresRowSecurity.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace appserver::postgres {
namespace {

// One transaction, as the statements of one query string are (or within the caller's open one),
// serialised between servers starting at once by a lock that ends with it.
constexpr const char* objects = R"(
SELECT pg_catalog.pg_advisory_xact_lock(7400, 1);
-- Entries keyed by the process number alone, made before they named the process's server, go:
-- they are sessions, which the servers write again.
DO $$ BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_attribute
                   WHERE attrelid = pg_catalog.to_regclass('gn_lecto') AND attname = 'inicio'
                   AND NOT attisdropped) THEN
        DROP TABLE IF EXISTS gn_lecto;
    END IF;
END $$;
-- A server process is known by its server's start time (a standby numbers its processes on its
-- own, and a server restarted numbers them anew) and its number there.
CREATE TABLE IF NOT EXISTS gn_lecto (
    inicio TIMESTAMPTZ NOT NULL,
    pid INTEGER NOT NULL,
    escrito TIMESTAMPTZ NOT NULL DEFAULT pg_catalog.now(),
    cod_usua TEXT NOT NULL,
    tod_visi BOOLEAN NOT NULL,
    empresas SMALLINT[] NOT NULL,
    PRIMARY KEY (inicio, pid)
);
REVOKE ALL ON gn_lecto FROM PUBLIC;
DO $$ DECLARE g record; BEGIN
    FOR g IN SELECT DISTINCT grantee FROM information_schema.role_table_grants
             WHERE table_schema = current_schema() AND table_name = 'gn_lecto'
             AND grantee NOT IN (current_user, 'PUBLIC') LOOP
        EXECUTE format('REVOKE ALL ON gn_lecto FROM %I', g.grantee);
    END LOOP;
END $$;
CREATE OR REPLACE FUNCTION quendal_todo_visible() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT COALESCE((SELECT tod_visi FROM public.gn_lecto
                           WHERE inicio = pg_catalog.pg_postmaster_start_time()
                           AND pid = pg_catalog.pg_backend_pid()), false) $$;
CREATE OR REPLACE FUNCTION quendal_empresas_visibles() RETURNS smallint[]
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT COALESCE((SELECT empresas FROM public.gn_lecto
                           WHERE inicio = pg_catalog.pg_postmaster_start_time()
                           AND pid = pg_catalog.pg_backend_pid()), '{}') $$;
CREATE OR REPLACE FUNCTION quendal_usuario_visible() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT (SELECT cod_usua FROM public.gn_lecto
                  WHERE inicio = pg_catalog.pg_postmaster_start_time()
                  AND pid = pg_catalog.pg_backend_pid()) $$;
DO $$ DECLARE t record; BEGIN
    FOR t IN SELECT c.oid, c.relname, c.relrowsecurity, bool_or(a.attname = 'cod_empr') AS by_company
             FROM pg_catalog.pg_class c
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
             JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND NOT a.attisdropped
             WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p')
             AND c.relname NOT IN ('gn_usuar', 'gn_usemp', 'gn_lecto')
             AND a.attname IN ('cod_empr', 'cod_usua')
             GROUP BY c.oid, c.relname, c.relrowsecurity LOOP
        -- Only what is missing: a policy replaced would lock out the readers of other servers.
        IF NOT t.relrowsecurity THEN
            EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t.relname);
        END IF;
        CONTINUE WHEN EXISTS (SELECT FROM pg_catalog.pg_policy
                              WHERE polrelid = t.oid AND polname = 'quendal_sesion');
        -- A role that may change the table (the server's writer) sees all of it; the reader,
        -- which may only read, sees what its entry in GN_LECTO allows.
        EXECUTE format('CREATE POLICY quendal_sesion ON %I USING ('
                       '(SELECT pg_catalog.has_table_privilege(%s::oid, ''INSERT, UPDATE, DELETE'')) '
                       'OR (SELECT public.quendal_todo_visible()) OR %s) WITH CHECK (true)',
                       t.relname, t.oid,
                       CASE WHEN t.by_company
                            THEN 'cod_empr = ANY (CAST((SELECT public.quendal_empresas_visibles()) AS smallint[]))'
                            ELSE 'cod_usua = (SELECT public.quendal_usuario_visible())' END);
    END LOOP;
END $$)";

// The entries of this server's processes that are gone.
constexpr const char* cleanUp =
    "DELETE FROM gn_lecto WHERE inicio = pg_catalog.pg_postmaster_start_time() "
    "AND pid NOT IN (SELECT pid FROM pg_catalog.pg_stat_activity)";

// The entries of a standby's processes that were written before :DESDE and are gone: a process
// whose entry was written before then was running when the standby listed its processes after.
constexpr const char* cleanUpStandbyEntries =
    "DELETE FROM gn_lecto WHERE inicio = CAST(:INICIO AS timestamptz) "
    "AND escrito < CAST(:DESDE AS timestamptz) AND pid <> ALL (CAST(:PIDS AS integer[]))";

// A server's start, as the entries name it, and its processes.
constexpr const char* serverProcesses =
    "SELECT CAST(pg_catalog.pg_postmaster_start_time() AS text) AS INICIO, "
    "CAST(pg_catalog.array_agg(pid) AS text) AS PIDS FROM pg_catalog.pg_stat_activity";

// The reader's server, as its entries name it, and whether it is a standby.
constexpr const char* readersServer =
    "SELECT CAST(pg_catalog.pg_postmaster_start_time() AS text) AS INICIO, "
    "CAST(pg_catalog.pg_is_in_recovery() AS integer) AS REPLICA";

// Where the primary's log of changes ends, past the last change committed.
constexpr const char* logEnd =
    "SELECT CAST(pg_catalog.pg_current_wal_insert_lsn() AS text) AS POSICION";

// Whether the reader's server is still a standby, and whether it has replayed the log up to
// :POSICION.
constexpr const char* replayed =
    "SELECT CAST(pg_catalog.pg_is_in_recovery() AS integer) AS REPLICA, "
    "CAST(COALESCE(pg_catalog.pg_last_wal_replay_lsn() >= CAST(:POSICION AS pg_lsn), false) "
    "AS integer) AS AL_DIA";

// The longest a reader on a standby waits for the standby to replay what it must see.
constexpr std::chrono::milliseconds longestReplayWait{2000};

// The end of the newest change that the writers of this process committed: a reader on a
// standby waits for it, so that a session reads back what it saved.
std::atomic<quint64> newestWrite{0};

// A position in the log, "16/B374D848" as PostgreSQL writes it, as a number and back.
quint64 logPosition(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return text.left(slash).toULongLong(nullptr, 16) << 32 |
           text.mid(slash + 1).toULongLong(nullptr, 16);
}
QString logPositionText(quint64 position) {
    return QStringLiteral("%1/%2")
        .arg(position >> 32, 0, 16)
        .arg(position & 0xFFFFFFFFu, 0, 16)
        .toUpper();
}

quint64 endOfLog(Connection& primary) {
    return logPosition(
        primary.query(QString::fromLatin1(logEnd), {}).rows.value(0).value(0).toString());
}

// Whether the connected role owns the main table, and so may install the objects itself.
constexpr const char* ownsTables =
    "SELECT pg_catalog.pg_has_role(c.relowner, 'USAGE') AS OWNS FROM pg_catalog.pg_class c "
    "WHERE c.oid = pg_catalog.to_regclass('rl_emtal')";

// Whether GN_LECTO stands, keyed by server and process, and every table with a COD_EMPR or COD_USUA
// column (the sign-on tables apart) has its row security on and its policy.
constexpr const char* installed = R"(
SELECT EXISTS (SELECT FROM pg_catalog.pg_attribute WHERE attname = 'inicio'
               AND attrelid = pg_catalog.to_regclass('gn_lecto') AND NOT attisdropped)
AND NOT EXISTS (
    SELECT FROM pg_catalog.pg_class c
    JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p')
    AND c.relname NOT IN ('gn_usuar', 'gn_usemp', 'gn_lecto')
    AND EXISTS (SELECT FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid
                AND NOT a.attisdropped AND a.attname IN ('cod_empr', 'cod_usua'))
    AND (NOT c.relrowsecurity OR NOT EXISTS (SELECT FROM pg_catalog.pg_policy p
                                             WHERE p.polrelid = c.oid
                                             AND p.polname = 'quendal_sesion'))) AS INSTALLED)";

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
    WHEN pg_catalog.has_table_privilege(pg_catalog.to_regclass('gn_lecto'), 'SELECT')
         THEN 'sessions'
    WHEN pg_catalog.current_setting('cpu_operator_cost')::float8 <> 0 THEN 'costs'
    WHEN pg_catalog.has_function_privilege('pg_catalog.set_config(text, text, boolean)', 'EXECUTE')
         OR pg_catalog.has_function_privilege(
                'pg_catalog.query_to_xml(text, boolean, boolean, text)', 'EXECUTE')
         OR pg_catalog.has_function_privilege('pg_catalog.ts_stat(text)', 'EXECUTE')
         THEN 'settings'
    WHEN pg_catalog.has_table_privilege('pg_catalog.pg_stat_activity', 'SELECT')
         OR pg_catalog.has_function_privilege('pg_catalog.pg_stat_get_activity(integer)', 'EXECUTE')
         OR pg_catalog.has_function_privilege(
                'pg_catalog.pg_stat_get_backend_activity(integer)', 'EXECUTE')
         THEN 'activity'
    WHEN pg_catalog.has_column_privilege('pg_catalog.pg_class', 'reltuples', 'SELECT')
         OR pg_catalog.has_table_privilege('pg_catalog.pg_stat_user_tables', 'SELECT')
         OR pg_catalog.has_function_privilege('pg_catalog.pg_stat_get_live_tuples(oid)', 'EXECUTE')
         OR pg_catalog.has_function_privilege('pg_catalog.pg_relation_size(regclass)', 'EXECUTE')
         OR pg_catalog.has_table_privilege('pg_catalog.pg_locks', 'SELECT')
         THEN 'statistics'
    ELSE '' END AS BYPASS
FROM pg_catalog.pg_roles r WHERE r.rolname = current_user)";

} // namespace

QString RowSecurity::removal() {
    return QStringLiteral(
        "DO $$ DECLARE t record; BEGIN "
        "FOR t IN SELECT c.relname FROM pg_catalog.pg_policy p "
        "JOIN pg_catalog.pg_class c ON c.oid = p.polrelid "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE p.polname = 'quendal_sesion' AND n.nspname = current_schema() LOOP "
        "EXECUTE format('DROP POLICY quendal_sesion ON %I', t.relname); "
        "END LOOP; END $$");
}

QString RowSecurity::installation() {
    return QString::fromLatin1(objects);
}

void RowSecurity::install(const Login& writer) {
    if (owner_.query(QString::fromLatin1(ownsTables), {}).rows.value(0).value(0).toBool())
        owner_.command(objects);
    else if (!owner_.query(QString::fromLatin1(installed), {}).rows.value(0).value(0).toBool())
        throw Error(Error::Kind::Database,
                    QStringLiteral("La base de datos no tiene lo que oculta a cada cliente las "
                                   "filas de otras empresas, o lo tiene de una versión anterior; "
                                   "prepárela con quendal-appserver init, póngala al día con "
                                   "quendal-appserver upgrade o arranque el servidor una vez con "
                                   "el rol dueño de las tablas."));
    owner_.command(cleanUp);
    cleanUpStandby(writer);
    requireEnforced();
}

// Only tidies up: the standby's dead processes' entries match no running reader, and a process
// that takes a number again is shown its own entry before its first statement. A standby whose
// processes the writer may not list keeps them.
void RowSecurity::cleanUpStandby(const Login& writer) {
    learnReadersServer();
    if (!onStandby_)
        return;
    Login there = writer;
    there.host = reader_.serverHost();
    there.port = reader_.serverPort();
    there.target = pq::Target::Any;
    try {
        const QString since =
            owner_.query(QStringLiteral("SELECT CAST(pg_catalog.now() AS text) AS DESDE"), {})
                .rows.value(0)
                .value(0)
                .toString();
        Connection standby(there, Connection::Access::ReadWrite);
        const QVariantList processes =
            standby.query(QString::fromLatin1(serverProcesses), {}).rows.value(0);
        owner_.execute(QString::fromLatin1(cleanUpStandbyEntries),
                       {{QStringLiteral("INICIO"), processes.value(0)},
                        {QStringLiteral("DESDE"), since},
                        {QStringLiteral("PIDS"), processes.value(1)}});
    } catch (const Error&) {
    }
}

// Which server the reader's process runs on, asked once for each new process.
void RowSecurity::learnReadersServer() {
    if (reader_.serverSession() == learnedSession_)
        return;
    const QVariantList server =
        reader_.serverQuery(QString::fromLatin1(readersServer), {}).rows.value(0);
    serverStart_ = server.value(0).toString();
    onStandby_ = server.value(1).toInt() == 1;
    replayed_ = 0;
    learnedSession_ = reader_.serverSession(); // the one that answered
}

void RowSecurity::requireEnforced() {
    const QString bypass =
        reader_.query(QString::fromLatin1(bypasses), {}).rows.value(0).value(0).toString();
    if (bypass.isEmpty())
        return;
    // What a superuser takes from the reader in the system catalogs (quendal-appserver init, and
    // upgrade for a database set up before).
    const QString catalog = QStringLiteral("; quíteselo con quendal-appserver upgrade, como "
                                           "superusuario de PostgreSQL");
    const QString reason =
        bypass == QLatin1String("bypass") ? QStringLiteral("tiene el atributo BYPASSRLS")
        : bypass == QLatin1String("owner")
            ? QStringLiteral("es dueño de una tabla o miembro de su dueño")
        : bypass == QLatin1String("member")
            ? QStringLiteral("es miembro de un rol superusuario o con BYPASSRLS")
        : bypass == QLatin1String("view")
            ? QStringLiteral("puede leer una vista, que lee las tablas como su dueño")
        : bypass == QLatin1String("sessions")
            ? QStringLiteral("puede leer la tabla de sesiones GN_LECTO")
        : bypass == QLatin1String("costs")
            ? QStringLiteral("tiene cpu_operator_cost distinto de 0, con el que sus condiciones "
                             "pueden evaluarse antes que las de las políticas")
        : bypass == QLatin1String("settings")
            ? QStringLiteral("puede cambiar parámetros o ejecutar otra consulta dentro de una "
                             "sentencia (set_config, query_to_xml, ts_stat)") +
                  catalog
        : bypass == QLatin1String("activity")
            ? QStringLiteral("puede leer las sentencias de otras sesiones (pg_stat_activity)") +
                  catalog
            : QStringLiteral("puede leer las estadísticas de las tablas (pg_class.reltuples, "
                             "pg_stat_user_tables, pg_locks)") +
                  catalog;
    throw Error(Error::Kind::Database,
                QStringLiteral("El rol de consulta de los clientes %1; no se le pueden ocultar las "
                               "filas de otras empresas.")
                    .arg(reason));
}

void RowSecurity::noteWrite(Connection& writer) {
    quint64 position = 0;
    try {
        position = endOfLog(writer);
    } catch (const Error&) {
        // The change is stored; only a standby's reader may not show it at once.
        return;
    }
    quint64 newest = newestWrite.load();
    while (newest < position && !newestWrite.compare_exchange_weak(newest, position)) {
    }
}

// A reader's process shows nothing until it is shown an entry: one that names another process,
// on its server or elsewhere, never matches it. Should the reader's connection be replaced
// meanwhile, the new process is shown once more.
void RowSecurity::showRowsTo(const Identity& who) {
    for (int attempt = 0;; ++attempt) {
        show(who);
        if (shownToReader())
            return;
        if (attempt > 0)
            throw Error(Error::Kind::Database,
                        QStringLiteral("Se perdió la conexión con la base de datos."));
    }
}

void RowSecurity::show(const Identity& who) {
    QStringList companies;
    for (const int company : who.companies)
        companies << QString::number(company);
    const QString list = QLatin1Char('{') + companies.join(QLatin1Char(',')) + QLatin1Char('}');
    const QString key =
        QStringList{who.trusted ? QStringLiteral("*") : QString(), list, who.user}.join(u'\n');
    learnReadersServer();
    // Should the connection be replaced from here on, the reader is found not shown.
    const quint64 session = learnedSession_;
    const int pid = reader_.backendPid();
    if (session != shownSession_ || key != shownKey_) {
        const QString upsert =
            QStringLiteral("INSERT INTO gn_lecto (inicio, pid, cod_usua, tod_visi, empresas) "
                           "VALUES (CAST(:INICIO AS timestamptz), :PID, :COD_USUA, :TOD_VISI, "
                           "CAST(:EMPRESAS AS smallint[])) "
                           "ON CONFLICT (inicio, pid) DO UPDATE SET escrito = excluded.escrito, "
                           "cod_usua = excluded.cod_usua, tod_visi = excluded.tod_visi, "
                           "empresas = excluded.empresas");
        const Params params{
            {QStringLiteral("INICIO"), serverStart_},
            {QStringLiteral("PID"), pid},
            {QStringLiteral("COD_USUA"), who.user},
            {QStringLiteral("TOD_VISI"), who.trusted ? QStringLiteral("t") : QStringLiteral("f")},
            {QStringLiteral("EMPRESAS"), list}};
        try {
            owner_.execute(upsert, params);
        } catch (const Error&) { // a session the server ended is only noticed now; once more
            owner_.execute(upsert, params);
        }
        entryWritten_ = onStandby_ ? endOfLog(owner_) : 0;
        shownSession_ = session;
        shownKey_ = key;
    }
    if (onStandby_)
        awaitReplay(std::max(entryWritten_, newestWrite.load()));
}

// Asks the standby until it has replayed the log up to `position`, the entry that shows the
// reader its rows and the changes it must read back; a standby promoted meanwhile has them all.
void RowSecurity::awaitReplay(quint64 position) {
    if (position <= replayed_)
        return;
    const std::chrono::milliseconds longest = std::min(longestReplayWait, reader_.timeout());
    const auto until = std::chrono::steady_clock::now() + longest;
    const Params params{{QStringLiteral("POSICION"), logPositionText(position)}};
    for (std::chrono::milliseconds pause{1};;
         pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        const QVariantList state =
            reader_.serverQuery(QString::fromLatin1(replayed), params).rows.value(0);
        onStandby_ = state.value(0).toInt() == 1;
        if (!onStandby_ || state.value(1).toInt() == 1) {
            replayed_ = position;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            throw Error(Error::Kind::Timeout,
                        QStringLiteral("La réplica de la base de datos de la que se leen las "
                                       "consultas va más de %1 ms por detrás del servidor "
                                       "principal; no se leyó nada. Vuelva a intentarlo en un "
                                       "momento.")
                            .arg(longest.count()));
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, until - now));
    }
}

bool RowSecurity::shownToReader() {
    reader_.backendPid(); // a lost connection is replaced by a new process first
    return reader_.serverSession() == shownSession_;
}

} // namespace appserver::postgres
