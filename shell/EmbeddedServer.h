// The embedded default: a local SQLite database served by the in-process application server.
#pragma once

#include "appserver/AppServer.h"

#include <QString>

#include <memory>

namespace shell {

// Creates the demo database at `path` when it does not exist yet (saying where), checks that
// it belongs to the local user and returns the in-process server on it. Throws host::Exception
// when the file cannot be created or belongs to someone else.
std::shared_ptr<appserver::AppServer> openEmbeddedServer(const QString& path);

} // namespace shell
