// A client of a test daemon, signed on; shared by the tests and the benchmarks.
#pragma once

#include "DaemonRunner.h"

#include <appserver/RemoteAppServer.h>

#include <memory>

// Connects to the daemon on `port` of this machine, over TLS trusting the test certificate or
// else over loopback TCP, and signs on as `who`.
inline std::unique_ptr<appserver::RemoteAppServer> signedOnClient(quint16 port, bool tls,
                                                                  const appserver::SignOn& who) {
    appserver::RemoteOptions options;
    options.caFile = testCertificate().certificate;
    auto server = std::make_unique<appserver::RemoteAppServer>(
        QStringLiteral("127.0.0.1"), port,
        tls ? appserver::Channel::Tls : appserver::Channel::LoopbackTcp, options);
    server->signOn(who);
    return server;
}
