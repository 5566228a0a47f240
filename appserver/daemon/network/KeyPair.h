// Checks that the daemon's TLS key belongs to its certificate before it listens.
#pragma once

#include <QString>

namespace appserver::daemon {

// Throws ConfigError, naming both files and the fix, when either cannot be read or the key is
// not the private key of the first certificate of the chain; a daemon started with them would
// drop every client in the handshake.
void requireMatchingKey(const QString& certificateFile, const QString& keyFile);

} // namespace appserver::daemon
