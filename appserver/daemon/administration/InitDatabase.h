// quendal-appserver init: a new database for the daemon, on the configured engine.
#pragma once

#include "configuration/Config.h"

namespace appserver::daemon {

// Creates the database `config` names, with demo data when asked, says on standard output
// what it made and checks it as the daemon will at start-up. Throws Error, or
// std::runtime_error from the SQLite generator.
void initDatabase(const DatabaseConfig& config, const NewDatabase& request);

} // namespace appserver::daemon
