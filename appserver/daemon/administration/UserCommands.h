// The commands on the users of the database: --add-user, --change-user, --list-users,
// --disable-user, --enable-user and --remove-user.
#pragma once

#include "configuration/Config.h"
#include "sign-on/UserDirectory.h"

namespace appserver::daemon {

// Runs `command` and says on standard output what it did. --add-user reads the password (on a
// terminal without echo, twice) and stores only its hash. Throws ConfigError for a missing or
// mistyped password, Error(NotFound) for an unknown user or company, Error from the directory.
void runUserCommand(UserDirectory& users, const UserCommand& command);

} // namespace appserver::daemon
