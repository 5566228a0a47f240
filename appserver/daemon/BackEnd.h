// The database the daemon serves, on the engine that the configuration names: an application
// server for each worker and a view of the users for each sign-on worker, each with connections
// of its own.
#pragma once

#include "Config.h"
#include "UserDirectory.h"

#include <appserver/SessionServer.h>

#include <memory>

namespace appserver::daemon {

// Whether the configuration names SQLite; throws Error for an unknown engine.
bool isSqlite(const BackEndConfig& config);
// The SQLite database file, as an absolute path.
QString sqlitePath(const BackEndConfig& config);

// Both throw Error when the database cannot be opened or the engine is unknown.
std::shared_ptr<SessionServer> openServer(const BackEndConfig& config);
std::unique_ptr<UserDirectory> openUsers(const BackEndConfig& config);

// Engine and database for the log; never a password.
QString describe(const BackEndConfig& config);
// For PostgreSQL, whether commits wait for a standby (see describeCommits); empty for SQLite.
QString describeDurability(const BackEndConfig& config);

} // namespace appserver::daemon
