// The --add-user command: stores a user with a password read from standard input.
#pragma once

#include "Config.h"
#include "UserDirectory.h"

namespace appserver::daemon {

// Reads the password (on a terminal without echo, twice), hashes it and creates the user or
// replaces its password, type and companies. Throws ConfigError for a missing or mistyped
// password, Error from the directory.
void addUser(UserDirectory& users, const NewUser& user);

} // namespace appserver::daemon
