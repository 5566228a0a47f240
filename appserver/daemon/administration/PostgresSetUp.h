// Sets a new Quendal database up on a PostgreSQL server: its roles, the database, its tables
// and the grants the daemon demands of each role.
#pragma once

#include <appserver/PostgresServer.h>
#include <db/Schema.h>

#include <functional>

namespace appserver::daemon {

// Who creates roles and databases on the server, and where it reaches it (the configured host
// when empty); an empty password leaves it to libpq (a local socket with peer authentication,
// or ~/.pgpass).
struct PostgresAdmin {
    QString role;
    QString host;
    QString password;
};

// Throws Error(Refused) unless `name` is a plain lower-case identifier; `what` names its use.
void requireName(const QString& what, const QString& name);

// The administrator's login to the database of `config`; Error(Refused) when `config` names
// several servers, since these tasks take the primary alone.
db::PostgresLogin adminLogin(const PostgresConfig& config, const PostgresAdmin& admin);

// Creates the owner role, which cannot log in and owns the tables, and the writer and reader
// roles of `config`, each unless it exists; then the database, owned by the owner, whose tables
// `fill` makes through the login it is given (the administrator's, whose role is the owner), and
// every grant; and takes from the reader, in the database's system catalogs, what would tell it
// of other sessions' statements and rows. Roles that exist are used as they are, and keep their
// passwords unless `resetPasswords`; the writer and the reader must sign on with the passwords of
// `config`. Throws Error when the administrator is not a superuser, a name is not a plain
// identifier, the database exists already, an existing role may do more than its part (before
// anything is made), a role cannot sign on or the server refuses; a database half made is dropped
// again. Returns the roles that existed.
QStringList setUpPostgres(const PostgresConfig& config, const QString& owner,
                          const PostgresAdmin& admin,
                          const std::function<void(const db::PostgresLogin&)>& fill,
                          bool resetPasswords);

// Brings the database's schema up to date as the tables' owner, with the grants and row security
// of the tables it adds, all in one transaction. Throws Error, or std::runtime_error with the
// reason the schema cannot be brought up to date.
db::SchemaUpgrade upgradePostgres(const PostgresConfig& config, const PostgresAdmin& admin);

} // namespace appserver::daemon
