// What the reader's grants must keep from client statements so that a statement, which runs in
// a read-only transaction of its own that commits, leaves nothing behind it.
#pragma once

#include "PostgresConnection.h"

namespace appserver::postgres {

// Throws Error(Database) when the role of `reader` may call a function whose effect outlives the
// statement's transaction: a lock of the session, a notification, a large object or a message
// written to the log. init and upgrade take them from it (reader-catalog.sql).
void requireNothingLeftBehind(Connection& reader);

} // namespace appserver::postgres
