/*
 * Builds a PostgreSQL database with its three roles, schema, row security and grants, using an
 * administrator's login. Names and passwords are checked before any connection is made. A first
 * session on the "postgres" database provides the roles in one transaction and creates the
 * database; a second one, inside the new database, installs row security and the grants. If a step
 * after the creation fails, the first session drops the database again, while the committed roles
 * remain.
 */
#include "PostgresSetUp.h"

#include "pq/Connect.h"

#include <db/DemoData.h>

#include <QRegularExpression>

#include <libpq-fe.h>

#include <memory>

namespace appserver::daemon {
namespace {

// Every grant of a Quendal database, one a line; {database}, {owner}, {writer} and {reader}
// stand for the quoted names. The daemon's start-up check demands exactly this of the reader:
// it reads every table but the sign-on ones and the history, and changes none.
constexpr const char* grants[] = {
    "REVOKE ALL ON DATABASE {database} FROM PUBLIC",
    "GRANT CONNECT ON DATABASE {database} TO {writer}, {reader}",
    "REVOKE ALL ON SCHEMA public FROM PUBLIC",
    "GRANT USAGE ON SCHEMA public TO {writer}, {reader}",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO {writer}",
    "GRANT SELECT ON ALL TABLES IN SCHEMA public TO {reader}",
    "REVOKE ALL ON GN_USUAR, GN_USEMP, GN_LECTO, GN_HISTO FROM {reader}",
    "ALTER ROLE {reader} IN DATABASE {database} SET default_transaction_read_only = on",
};

// Role and database names are plain lower-case identifiers, quoted besides.
void requireName(const QString& what, const QString& name) {
    // One leading character plus up to 62 more makes 63, PostgreSQL's usual identifier limit,
    // beyond which the server would cut the name. Excluding braces also matters to the grants,
    // where names are substituted one after another: a name containing "{reader}" would itself be
    // replaced.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El nombre «%1» no vale para %2: use de 1 a 63 letras "
                                   "minúsculas sin tilde, cifras o _, sin empezar por cifra.")
                        .arg(name, what));
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

QString hostOf(const PostgresConfig& config, const PostgresAdmin& admin) {
    // The administrator may need another host than the daemon, for instance a local socket; when
    // none is given, the daemon's host serves.
    return admin.host.isEmpty() ? config.host : admin.host;
}

// The administrator's session on one database of the server.
class AdminSession {
public:
    AdminSession(const PostgresConfig& config, const PostgresAdmin& admin, const QString& database)
        : connection_(pq::connect(hostOf(config, admin), config.port, database, admin.role,
                                  admin.password)) {
        // libpq returns a connection object even when connecting fails, and its status has to be
        // checked before use; the object also holds the error text that fail() reads.
        if (PQstatus(connection_.get()) != CONNECTION_OK)
            fail(QStringLiteral("No se pudo conectar con %1 en %2:%3 como %4")
                     .arg(database, hostOf(config, admin))
                     .arg(config.port)
                     .arg(admin.role));
        // Without this, libpq prints the server's notices on standard error.
        PQsetNoticeProcessor(
            connection_.get(), [](void*, const char*) {}, nullptr);
    }

    // Runs `sql`; a refusal names it as `shown`, which leaves out what must not be logged.
    void exec(const QString& sql, const QString& shown) {
        const Result result(PQexec(connection_.get(), sql.toUtf8().constData()), &PQclear);
        // Accepts only statements that return no rows: a SELECT would end in PGRES_TUPLES_OK and
        // be treated as refused. When `sql` holds several statements, PQexec returns the result of
        // the last one run, and a failure stops the rest.
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            fail(QStringLiteral("El servidor rechazó «%1»").arg(shown));
    }
    void exec(const QString& sql) { exec(sql, sql); }

    // Whether `sql` with the one parameter `value` returns a row.
    bool found(const char* sql, const QString& value) {
        const QByteArray text = value.toUtf8();
        const char* values[] = {text.constData()};
        // The value travels apart from the SQL text, so it needs no quoting; with no type given,
        // the server infers it from the comparison.
        const Result result(
            PQexecParams(connection_.get(), sql, 1, nullptr, values, nullptr, nullptr, 0),
            &PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            fail(QStringLiteral("No se pudo consultar el servidor"));
        return PQntuples(result.get()) > 0;
    }

    // The result already includes the surrounding double quotes, so callers insert it into a
    // statement as it is.
    QString identifier(const QString& name) const {
        return escaped(name, [this](const QByteArray& text) {
            return PQescapeIdentifier(connection_.get(), text.constData(),
                                      std::size_t(text.size()));
        });
    }

    // The role's password as the SCRAM verifier the server stores: the password itself never
    // reaches the server, nor its log.
    QString passwordLiteral(const QString& role, const QString& password) const {
        // The verifier is computed on the client. Naming the algorithm avoids depending on the
        // server's password_encryption setting.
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
        // libpq allocates the quoted text, so it must be released with PQfreemem; null means that
        // quoting failed.
        const std::unique_ptr<char, decltype(&PQfreemem)> quoted(escape(text.toUtf8()), &PQfreemem);
        if (!quoted)
            fail(QStringLiteral("No se pudo citar «%1»").arg(text));
        return QString::fromUtf8(quoted.get());
    }

    // Being noreturn, it lets callers go on below their check as if the condition held. It must be
    // called before another libpq call on the connection replaces the error message.
    [[noreturn]] void fail(const QString& what) const {
        throw Error(Error::Kind::Database,
                    QStringLiteral("%1: %2").arg(
                        what, QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed()));
    }

    pq::Connection connection_;
};

// A role that cannot grant itself more than it was given; a login role gets its password.
void provideRole(AdminSession& cluster, const QString& role, const QString* password) {
    // The negative attributes are spelled out because the same text serves ALTER: an existing role
    // loses any of these powers it had. The login form ends in "PASSWORD " so that the quoted
    // verifier can follow directly.
    const QString attributes =
        QStringLiteral("NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS ") +
        (password ? QStringLiteral("LOGIN PASSWORD ") : QStringLiteral("NOLOGIN"));
    const bool exists = cluster.found("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", role);
    // For a new role w with a password this gives CREATE ROLE "w" NOSUPERUSER … LOGIN PASSWORD,
    // followed by the verifier. For an existing w it starts with ALTER and replaces its password.
    const QString statement = QStringLiteral("%1 ROLE %2 %3")
                                  .arg(exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE"),
                                       cluster.identifier(role), attributes);
    // The password's verifier is left out of any message.
    cluster.exec(password ? statement + cluster.passwordLiteral(role, *password) : statement,
                 password ? statement + QStringLiteral("…") : statement);
}

} // namespace

void setUpPostgres(const PostgresConfig& config, const QString& owner, const PostgresAdmin& admin,
                   bool demo) {
    requireName(QStringLiteral("la base de datos"), config.database);
    requireName(QStringLiteral("el rol dueño"), owner);
    requireName(QStringLiteral("el rol escritor"), config.writer);
    requireName(QStringLiteral("el rol lector"), config.reader);
    // With the writer and reader the same, the reader's REVOKE and read-only default would fall on
    // the writer as well; with the owner as one of them, that role would own the tables and escape
    // the limits of its grants.
    if (owner == config.writer || owner == config.reader || config.writer == config.reader)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El dueño, el escritor y el lector deben ser tres roles "
                                   "distintos."));
    if (config.writerPassword.isEmpty() || config.readerPassword.isEmpty())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("Faltan las contraseñas del escritor y del lector "
                                   "(QUENDAL_PG_WRITER_PASSWORD, QUENDAL_PG_READER_PASSWORD o "
                                   "el archivo de configuración)."));

    // The target does not exist yet, so the first session connects to the server's customary
    // maintenance database.
    AdminSession cluster(config, admin, QStringLiteral("postgres"));
    // Checked before any role is touched, so a refusal here leaves the existing roles and their
    // passwords as they were.
    if (cluster.found("SELECT 1 FROM pg_catalog.pg_database WHERE datname = $1", config.database))
        throw Error(Error::Kind::Duplicate,
                    QStringLiteral("La base de datos %1 ya existe en el servidor; no se "
                                   "sobrescribe.")
                        .arg(config.database));
    // The roles all or none; CREATE DATABASE cannot run inside a transaction.
    cluster.exec(QStringLiteral("BEGIN"));
    // The owner gets no password and therefore NOLOGIN: it is used only through SET ROLE. If any
    // of these steps throws, closing the session makes the server roll the transaction back.
    provideRole(cluster, owner, nullptr);
    provideRole(cluster, config.writer, &config.writerPassword);
    provideRole(cluster, config.reader, &config.readerPassword);
    // An administrator who is not a superuser must be a member of the owner role to create a
    // database for it and to take on that role later.
    cluster.exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(cluster.identifier(owner)));
    cluster.exec(QStringLiteral("COMMIT"));
    const QString database = cluster.identifier(config.database);
    // Kept outside the try block: if creation itself fails, there is no database of this call's
    // making to drop. template0 allows UTF8 whatever encoding template1 has.
    cluster.exec(QStringLiteral("CREATE DATABASE %1 OWNER %2 ENCODING 'UTF8' TEMPLATE template0")
                     .arg(database, cluster.identifier(owner)));
    try {
        const db::PostgresLogin login{
            hostOf(config, admin), config.port, config.database, admin.role, admin.password, owner};
        if (demo)
            db::createDemoDatabase(login);
        else
            db::createSchema(login);
        // Declared inside the try block so that unwinding closes this session before the handler
        // runs; the server refuses to drop a database that still has sessions connected.
        AdminSession inside(config, admin, config.database);
        // What the row security script creates then belongs to the owner rather than to the
        // administrator.
        inside.exec(QStringLiteral("SET ROLE %1").arg(inside.identifier(owner)));
        inside.exec(postgresRowSecurityInstallation());
        inside.exec(QStringLiteral("RESET ROLE"));
        // Runs after the schema exists, because ON ALL TABLES covers only tables present at that
        // moment. The order of the list counts too: the reader is first granted every table and
        // then loses four of them. With reader r, "TO {reader}" becomes TO "r".
        for (const char* grant : grants)
            inside.exec(QString::fromLatin1(grant)
                            .replace(QStringLiteral("{database}"), database)
                            .replace(QStringLiteral("{owner}"), inside.identifier(owner))
                            .replace(QStringLiteral("{writer}"), inside.identifier(config.writer))
                            .replace(QStringLiteral("{reader}"), inside.identifier(config.reader)));
    } catch (const std::runtime_error& error) {
        cluster.exec(QStringLiteral("DROP DATABASE %1").arg(database));
        // An Error is rethrown as it is, keeping its kind; another runtime_error, such as one from
        // the schema generator, is wrapped as a database error.
        if (dynamic_cast<const Error*>(&error))
            throw;
        throw Error(Error::Kind::Database, QString::fromUtf8(error.what()));
    }
}

} // namespace appserver::daemon
