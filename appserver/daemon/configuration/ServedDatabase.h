// The database the daemon serves, on the engine that the configuration names: an application
// server for each worker and a view of the users for each sign-on worker, each with connections
// of its own.
#pragma once

#include "configuration/Config.h"
#include "sign-on/UserDirectory.h"

#include <appserver/SessionServer.h>

#include <memory>

namespace appserver::daemon {

// Whether the configuration names SQLite; throws Error for an unknown engine.
bool isSqlite(const DatabaseConfig& config);
// The SQLite database file, as an absolute path.
QString sqlitePath(const DatabaseConfig& config);

// Both throw Error when the database cannot be opened or the engine is unknown.
std::shared_ptr<SessionServer> openServer(const DatabaseConfig& config);
std::unique_ptr<UserDirectory> openUsers(const DatabaseConfig& config);

// Engine and database for the log; never a password.
QString describe(const DatabaseConfig& config);
// For PostgreSQL, whether commits wait for a standby (see describeCommits); empty for SQLite.
QString describeDurability(const DatabaseConfig& config);

} // namespace appserver::daemon
