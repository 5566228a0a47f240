#include "administration/PostgresSetUp.h"

#include "pq/Connect.h"

#include <db/Schema.h>

#include <QFile>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace appserver::daemon {
namespace {

// Every grant of a Quendal database, one a line; {database}, {writer} and {reader} stand for the
// quoted names. The daemon's start-up check demands exactly this of the reader: it reads every
// table but the sign-on ones and the history, and changes none.
constexpr const char* databaseGrants[] = {
    "REVOKE ALL ON DATABASE {database} FROM PUBLIC",
    "GRANT CONNECT ON DATABASE {database} TO {writer}, {reader}",
    "REVOKE ALL ON SCHEMA public FROM PUBLIC",
    "GRANT USAGE ON SCHEMA public TO {writer}, {reader}",
    "ALTER ROLE {reader} IN DATABASE {database} SET default_transaction_read_only = on",
};
// Those on the tables, which their owner gives again whenever the schema gains a table.
constexpr const char* tableGrants[] = {
    "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO {writer}",
    "GRANT SELECT ON ALL TABLES IN SCHEMA public TO {reader}",
    "REVOKE ALL ON GN_USUAR, GN_USEMP, GN_LECTO, GN_HISTO FROM {reader}",
};

// Plain names need no quoting beyond the quotes themselves.
QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The grants of `list` for the database and roles of `config`, whose names are plain.
template <std::size_t size>
QStringList grantsOf(const char* const (&list)[size], const PostgresConfig& config) {
    QStringList statements;
    for (const char* grant : list)
        statements.append(QString::fromLatin1(grant)
                              .replace(QStringLiteral("{database}"), quoted(config.database))
                              .replace(QStringLiteral("{writer}"), quoted(config.writer))
                              .replace(QStringLiteral("{reader}"), quoted(config.reader)));
    return statements;
}

// What init takes from the reader in the system catalogs, as scripts/postgres-test-server.sh
// does in the test cluster; {writer} stands for the writer's quoted name.
QString readerCatalog() {
    QFile file(QStringLiteral(":/appserver/reader-catalog.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(Error::Kind::Database,
                    QStringLiteral("Falta reader-catalog.sql en el programa."));
    return QString::fromUtf8(file.readAll());
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

QString hostOf(const PostgresConfig& config, const PostgresAdmin& admin) {
    return admin.host.isEmpty() ? config.host : admin.host;
}

// The administrator's session on one database of the server.
class AdminSession {
public:
    AdminSession(const PostgresConfig& config, const PostgresAdmin& admin, const QString& database)
        : connection_(pq::connect(hostOf(config, admin), config.port, database, admin.role,
                                  admin.password, {}, pq::Target::ReadWrite)) {
        if (PQstatus(connection_.get()) != CONNECTION_OK)
            fail(QStringLiteral("No se pudo conectar con %1 en %2:%3 como %4")
                     .arg(database, hostOf(config, admin))
                     .arg(config.port)
                     .arg(admin.role));
        PQsetNoticeProcessor(
            connection_.get(), [](void*, const char*) {}, nullptr);
    }

    // Runs `sql`; a refusal names it as `shown`, which leaves out what must not be logged.
    void exec(const QString& sql, const QString& shown) {
        const Result result(PQexec(connection_.get(), sql.toUtf8().constData()), &PQclear);
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            fail(QStringLiteral("El servidor rechazó «%1»").arg(shown));
    }
    void exec(const QString& sql) { exec(sql, sql); }

    // The first row that `sql` returns with the parameters `values`, every value as text (a
    // boolean as t or f); empty when there is none.
    QStringList firstRow(const char* sql, const QStringList& values) {
        std::vector<QByteArray> texts;
        std::vector<const char*> pointers;
        texts.reserve(std::size_t(values.size()));
        for (const QString& value : values)
            pointers.push_back(texts.emplace_back(value.toUtf8()).constData());
        const Result result(PQexecParams(connection_.get(), sql, int(pointers.size()), nullptr,
                                         pointers.data(), nullptr, nullptr, 0),
                            &PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            fail(QStringLiteral("No se pudo consultar el servidor"));
        QStringList row;
        for (int column = 0; PQntuples(result.get()) > 0 && column < PQnfields(result.get());
             ++column)
            row.append(QString::fromUtf8(PQgetvalue(result.get(), 0, column)));
        return row;
    }
    bool found(const char* sql, const QString& value) { return !firstRow(sql, {value}).isEmpty(); }

    QString identifier(const QString& name) const {
        return escaped(name, [this](const QByteArray& text) {
            return PQescapeIdentifier(connection_.get(), text.constData(),
                                      std::size_t(text.size()));
        });
    }

    // The role's password as the SCRAM verifier the server stores: the password itself never
    // reaches the server, nor its log.
    QString passwordLiteral(const QString& role, const QString& password) const {
        const std::unique_ptr<char, decltype(&PQfreemem)> verifier(
            PQencryptPasswordConn(connection_.get(), password.toUtf8().constData(),
                                  role.toUtf8().constData(), "scram-sha-256"),
            &PQfreemem);
        if (!verifier)
            fail(QStringLiteral("No se pudo cifrar la contraseña de %1").arg(role));
        return escaped(QString::fromUtf8(verifier.get()), [this](const QByteArray& text) {
            return PQescapeLiteral(connection_.get(), text.constData(), std::size_t(text.size()));
        });
    }

private:
    template <typename Escape> QString escaped(const QString& text, Escape escape) const {
        const std::unique_ptr<char, decltype(&PQfreemem)> quoted(escape(text.toUtf8()), &PQfreemem);
        if (!quoted)
            fail(QStringLiteral("No se pudo citar «%1»").arg(text));
        return QString::fromUtf8(quoted.get());
    }

    [[noreturn]] void fail(const QString& what) const {
        throw Error(Error::Kind::Database,
                    QStringLiteral("%1: %2").arg(
                        what, QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed()));
    }

    pq::Connection connection_;
};

// One of the three roles of a database: the owner cannot log in, the writer and the reader do
// with a password.
struct Role {
    QString name;
    const QString* password = nullptr; // null for the owner
};

// What an existing role may do, and the other roles it may act as, among the Quendal roles of
// the database and the roles that see past row security.
constexpr const char* roleRights = R"(
SELECT r.rolsuper, r.rolcreatedb, r.rolcreaterole, r.rolreplication, r.rolbypassrls, r.rolcanlogin,
       (SELECT pg_catalog.string_agg(o.rolname, ', ' ORDER BY o.rolname) FROM pg_catalog.pg_roles o
        WHERE o.oid <> r.oid AND pg_catalog.pg_has_role(r.oid, o.oid, 'MEMBER')
        AND (o.rolsuper OR o.rolbypassrls OR o.rolname = ANY (CAST($2 AS text[]))))
FROM pg_catalog.pg_roles r WHERE r.rolname = $1)";

// Why the existing role `row` describes cannot serve as `role`; empty when it fits as it is.
QStringList misfits(const QStringList& row, const Role& role) {
    const auto holds = [&row](int column) { return row.value(column) == QLatin1String("t"); };
    QStringList reasons;
    if (holds(0))
        reasons << QStringLiteral("es superusuario");
    if (holds(1))
        reasons << QStringLiteral("puede crear bases de datos");
    if (holds(2))
        reasons << QStringLiteral("puede crear roles");
    if (holds(3))
        reasons << QStringLiteral("puede replicar");
    if (holds(4))
        reasons << QStringLiteral("pasa por alto la seguridad de filas (BYPASSRLS)");
    if (holds(5) != (role.password != nullptr))
        reasons << (role.password ? QStringLiteral("no puede iniciar sesión")
                                  : QStringLiteral("puede iniciar sesión"));
    if (!row.value(6).isEmpty())
        reasons << QStringLiteral("actúa también como %1").arg(row.value(6));
    return reasons;
}

// Creates each role that is missing, one that cannot grant itself more than it was given, and
// lets the administrator act as the first, the owner. A role that exists is used as it is, its
// password included, unless `resetPasswords`: other databases may rely on it. Throws Error,
// naming the roles and why, before anything is made when an existing role does not fit its part
// (it may do more, or the owner could log in and the others not). Returns the roles that existed.
QStringList provideRoles(AdminSession& cluster, const QList<Role>& roles, bool resetPasswords) {
    QStringList existing;
    QStringList refusals;
    for (const Role& role : roles) {
        QStringList others;
        for (const Role& other : roles)
            if (other.name != role.name)
                others << other.name;
        const QStringList row = cluster.firstRow(
            roleRights,
            {role.name, QLatin1Char('{') + others.join(QLatin1Char(',')) + QLatin1Char('}')});
        if (row.isEmpty())
            continue;
        existing << role.name;
        if (const QStringList reasons = misfits(row, role); !reasons.isEmpty())
            refusals << QStringLiteral("%1 %2").arg(role.name, reasons.join(QStringLiteral(", ")));
    }
    if (!refusals.isEmpty())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("Estos roles ya existen y no sirven como están para su "
                                   "papel: %1. init no los cambia; corríjalos o indique otros "
                                   "nombres (--pg-owner, --pg-writer, --pg-reader).")
                        .arg(refusals.join(QStringLiteral("; "))));
    // All or none.
    cluster.exec(QStringLiteral("BEGIN"));
    for (const Role& role : roles) {
        const bool exists = existing.contains(role.name);
        if (exists && !(resetPasswords && role.password))
            continue;
        const QString statement =
            exists ? QStringLiteral("ALTER ROLE %1 PASSWORD ").arg(cluster.identifier(role.name))
                   : QStringLiteral("CREATE ROLE %1 NOSUPERUSER NOCREATEDB NOCREATEROLE "
                                    "NOREPLICATION NOBYPASSRLS %2")
                         .arg(cluster.identifier(role.name), role.password
                                                                 ? QStringLiteral("LOGIN PASSWORD ")
                                                                 : QStringLiteral("NOLOGIN"));
        // The password's verifier is left out of any message.
        cluster.exec(role.password ? statement + cluster.passwordLiteral(role.name, *role.password)
                                   : statement,
                     role.password ? statement + QStringLiteral("…") : statement);
    }
    cluster.exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(cluster.identifier(roles[0].name)));
    cluster.exec(QStringLiteral("COMMIT"));
    return existing;
}

// Signs on to the new database as `role`, as the daemon will. The database is still open to
// PUBLIC, so a refusal is the password's or the server's access rules'.
void requireSignOn(const PostgresConfig& config, const Role& role, bool existed) {
    const pq::Connection connection =
        pq::connect(config.host, config.port, config.database, role.name, *role.password);
    if (PQstatus(connection.get()) == CONNECTION_OK)
        return;
    const QString reason = QString::fromUtf8(PQerrorMessage(connection.get())).trimmed();
    throw Error(Error::Kind::Refused,
                existed ? QStringLiteral("No se pudo iniciar sesión como %1, que ya existía, con "
                                         "la contraseña indicada: %2. init no cambia la "
                                         "contraseña de un rol que ya existe: indique la suya, o "
                                         "cámbiela con --reset-passwords (quien ya use el rol "
                                         "necesitará la nueva).")
                              .arg(role.name, reason)
                        : QStringLiteral("No se pudo iniciar sesión como %1 en %2:%3: %4")
                              .arg(role.name, config.host)
                              .arg(config.port)
                              .arg(reason));
}

} // namespace

// Only a superuser, who owns the system catalogs, can take from the reader what they would tell
// it of other sessions.
bool superuser(AdminSession& session) {
    return !session
                .firstRow(
                    "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = current_user AND rolsuper",
                    {})
                .isEmpty();
}

void requireSuperuser(AdminSession& session) {
    if (!superuser(session))
        throw Error(Error::Kind::Refused,
                    QStringLiteral("quendal-appserver necesita un superusuario de PostgreSQL para "
                                   "preparar la base de datos: solo él puede quitar al lector las "
                                   "estadísticas y las sentencias de otras sesiones del "
                                   "catálogo."));
}

void hideCatalogFromReader(AdminSession& inside, const PostgresConfig& config) {
    inside.exec(
        readerCatalog().replace(QStringLiteral("{writer}"), inside.identifier(config.writer)),
        QStringLiteral("reader-catalog.sql"));
}

// Role and database names are plain lower-case identifiers, quoted besides.
void requireName(const QString& what, const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El nombre «%1» no vale para %2: use de 1 a 63 letras "
                                   "minúsculas sin tilde, cifras o _, sin empezar por cifra.")
                        .arg(name, what));
}

namespace {

// The administrator's tasks (creating, copying, restoring, upgrading a database) take one
// server, the primary: a standby follows it on its own.
void requireOneServer(const PostgresConfig& config) {
    if (config.host.contains(QLatin1Char(',')) || config.port.contains(QLatin1Char(',')))
        throw Error(Error::Kind::Refused,
                    QStringLiteral("Esta tarea se hace en el servidor principal: indique sólo ese "
                                   "con --pg-host y --pg-port; las réplicas reciben de él los "
                                   "cambios."));
}

} // namespace

db::PostgresLogin adminLogin(const PostgresConfig& config, const PostgresAdmin& admin) {
    requireOneServer(config);
    return {hostOf(config, admin), config.port.toInt(), config.database, admin.role,
            admin.password};
}

QStringList setUpPostgres(const PostgresConfig& config, const QString& owner,
                          const PostgresAdmin& admin,
                          const std::function<void(const db::PostgresLogin&)>& fill,
                          bool resetPasswords) {
    requireOneServer(config);
    requireName(QStringLiteral("la base de datos"), config.database);
    requireName(QStringLiteral("el rol dueño"), owner);
    requireName(QStringLiteral("el rol escritor"), config.writer);
    requireName(QStringLiteral("el rol lector"), config.reader);
    if (owner == config.writer || owner == config.reader || config.writer == config.reader)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El dueño, el escritor y el lector deben ser tres roles "
                                   "distintos."));
    if (config.writerPassword.isEmpty() || config.readerPassword.isEmpty())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("Faltan las contraseñas del escritor y del lector "
                                   "(QUENDAL_PG_WRITER_PASSWORD, QUENDAL_PG_READER_PASSWORD o "
                                   "el archivo de configuración)."));

    AdminSession cluster(config, admin, QStringLiteral("postgres"));
    requireSuperuser(cluster);
    if (cluster.found("SELECT 1 FROM pg_catalog.pg_database WHERE datname = $1", config.database))
        throw Error(Error::Kind::Duplicate,
                    QStringLiteral("La base de datos %1 ya existe en el servidor; no se "
                                   "sobrescribe.")
                        .arg(config.database));
    // CREATE DATABASE cannot run inside the roles' transaction.
    const Role writer{config.writer, &config.writerPassword};
    const Role reader{config.reader, &config.readerPassword};
    const QStringList existed = provideRoles(cluster, {{owner}, writer, reader}, resetPasswords);
    const QString database = cluster.identifier(config.database);
    cluster.exec(QStringLiteral("CREATE DATABASE %1 OWNER %2 ENCODING 'UTF8' TEMPLATE template0")
                     .arg(database, cluster.identifier(owner)));
    try {
        for (const Role& role : {writer, reader})
            requireSignOn(config, role, existed.contains(role.name) && !resetPasswords);
        db::PostgresLogin login = adminLogin(config, admin);
        login.role = owner;
        fill(login);
        AdminSession inside(config, admin, config.database);
        inside.exec(QStringLiteral("SET ROLE %1").arg(inside.identifier(owner)));
        inside.exec(postgresRowSecurityInstallation());
        inside.exec(QStringLiteral("RESET ROLE"));
        for (const QString& grant :
             grantsOf(databaseGrants, config) + grantsOf(tableGrants, config))
            inside.exec(grant);
        hideCatalogFromReader(inside, config);
    } catch (const std::runtime_error& error) {
        cluster.exec(QStringLiteral("DROP DATABASE %1").arg(database));
        if (dynamic_cast<const Error*>(&error))
            throw;
        throw Error(Error::Kind::Database, QString::fromUtf8(error.what()));
    }
    return existed;
}

db::SchemaUpgrade upgradePostgres(const PostgresConfig& config, const PostgresAdmin& admin) {
    requireOneServer(config);
    requireName(QStringLiteral("el rol escritor"), config.writer);
    requireName(QStringLiteral("el rol lector"), config.reader);
    // The daemon's roles must sign on before anything changes: an upgrade that could not be
    // checked afterwards would be done but reported as failed.
    for (const Role& role :
         {Role{config.writer, &config.writerPassword}, Role{config.reader, &config.readerPassword}})
        requireSignOn(config, role, false);
    const db::SchemaUpgrade done = db::upgradeSchema(
        adminLogin(config, admin),
        QStringList{postgresRowSecurityInstallation()} + grantsOf(tableGrants, config));
    // A database set up before the reader lost them loses them now, when a superuser upgrades
    // it; the daemon refuses to serve one whose reader still has them.
    AdminSession inside(config, admin, config.database);
    if (superuser(inside))
        hideCatalogFromReader(inside, config);
    return done;
}

} // namespace appserver::daemon
