// The command-line options of the commands on users: --add-user, --change-user, --list-users,
// --disable-user, --enable-user and --remove-user, with --companies and --user-type.
#pragma once

#include "configuration/Config.h"

#include <QCommandLineParser>

namespace appserver::daemon {

void addUserOptions(QCommandLineParser& parser);

// The one command on users the parsed options ask for, if any; throws ConfigError for two, a
// malformed user code, type or company list, or --companies and --user-type without a command
// that takes them.
std::optional<UserCommand> userCommand(const QCommandLineParser& parser);

} // namespace appserver::daemon
