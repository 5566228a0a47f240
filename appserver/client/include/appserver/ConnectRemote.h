// Reaching a quendal-appserver daemon from the host's sign-on arguments.
#pragma once

#include <appserver/ReconnectingAppServer.h>

#include <memory>

namespace appserver {

// `protocol` is "tls", or "tcp" for a daemon on this machine (either case); `server` is
// "host:port" ("[::1]:7400" for IPv6); `alias` names the database the daemon must serve, empty
// for whichever it serves. TLS trusts the system's certificate authorities and, when the
// environment variable QUENDAL_APPSERVER_CA names a PEM file, the certificates in it.
// The caller signs on next, and the sign-on travels with the hello; after a restart of the daemon
// or a dropped connection the server connects and signs on again by itself and tells `notice` (see
// ReconnectingAppServer). Throws Error(Refused) for another protocol or a malformed server,
// otherwise as the RemoteAppServer constructor; a refused hello fails the sign-on.
std::shared_ptr<AppServer> connectRemote(const QString& protocol, const QString& server,
                                         const QString& alias,
                                         ReconnectingAppServer::Notice notice = {});

} // namespace appserver
