// quendal-appserver backup, restore and upgrade: a copy of the database, a new database made from
// a copy, and the database's schema brought up to date, on the configured engine.
#pragma once

#include "configuration/Config.h"

namespace appserver::daemon {

// Does `task` on the database `config` names and says on standard output what it did. New
// files are readable by their owner only: a copy holds the users' password hashes. Throws
// Error, or std::runtime_error with a message for the operator.
void runDatabaseTask(const DatabaseConfig& config, const DatabaseTask& task);

} // namespace appserver::daemon
