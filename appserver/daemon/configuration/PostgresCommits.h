// Whether the PostgreSQL server's commits wait for a standby, for the daemon's start-up log.
#pragma once

#include <appserver/PostgresServer.h>

namespace appserver::daemon {

// One line for the log: synchronous commits, when every commit the writer is told of is also on a
// standby, or asynchronous ones, which a failing primary may take with it; with the settings that
// decide it, as the writer's sessions have them. Throws Error when the server cannot be asked.
QString describeCommits(const PostgresConfig& config);

} // namespace appserver::daemon
