// The application server on a PostgreSQL database, reached with two roles.
#pragma once

#include <appserver/SessionServer.h>

#include <chrono>
#include <memory>

namespace appserver {

// Where the database is and who the server is there. `host` and `port` may be comma lists of
// servers, a primary and its standbys, as libpq takes them (one port for all, or one each): the
// writer's connections go to whichever accepts writes, and so do the reader's unless `readers`
// prefers a standby. The writer runs the server's own
// statements (changes through main-table providers, notes); the reader runs every statement that
// may come from a client and must hold nothing but SELECT grants. Passwords are never logged.
struct PostgresConfig {
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("5432");
    QString database;
    QString writer;
    QString writerPassword;
    QString reader;
    QString readerPassword;
    // How long a client's statement may run before the engine cancels it with Error(Timeout).
    std::chrono::milliseconds statementTimeout{std::chrono::seconds(10)};
    // Where client statements are read: on the primary, or on a standby when one is up (the
    // primary otherwise). A reader on a standby waits, up to two seconds, until the standby has
    // replayed the entry that shows it its rows and every change this server committed before.
    enum class Readers { Primary, PreferStandby };
    Readers readers = Readers::Primary;
};

// Connects both roles. Throws Error(Database) when a connection fails, or when the reader's role
// could change a table, is a superuser or could see past the row-level security that hides other
// companies' rows. Requests are served one at a time, each for the identity it names: whoever
// serves the network checks users first and passes their identity.
std::shared_ptr<SessionServer> openPostgresServer(const PostgresConfig& config);

// The statements that a database's owner runs after creating tables, to install what hides other
// companies' rows from client statements; they add only what is missing and hold no transaction
// statement, so they run in one query string or within the caller's transaction. A server whose
// writer is not the tables' owner requires them to have been run.
QString postgresRowSecurityInstallation();

// The statements that drop, as the owner, what the installation put on each table, for a
// database restored from a copy: its policies name the copied database's tables by number. The
// installation then makes them again for the tables as they are.
QString postgresRowSecurityRemoval();

} // namespace appserver
