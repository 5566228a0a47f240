// The embedded default: a local SQLite database served by the in-process application server.
#pragma once

#include "appserver/AppServer.h"

#include <QString>

#include <memory>

namespace shell {

// Creates the demo database at `path` when it does not exist yet (saying where), checks that
// it belongs to the local user and returns the in-process server on it. The desktop's own demo
// file (`ownDemo`: the default place, no file named) is brought up to date when it is of an
// older version of the schema; any other file is refused then, since others may share it and
// its administrator upgrades it after a backup. Throws host::Exception when the file cannot be
// created, belongs to someone else or cannot be served.
std::shared_ptr<appserver::AppServer> openEmbeddedServer(const QString& path, bool ownDemo);

} // namespace shell
