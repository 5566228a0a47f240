// What the user reads when a connection to the daemon cannot be made: the cause in the
// module's words and what fixes it.
#pragma once

#include <QSslSocket>
#include <QString>

namespace appserver::client {

// Why connecting or the TLS handshake with the daemon at `label` ("host:port") failed.
QString connectFailure(const QSslSocket& socket, const QString& label, bool tls);

// A daemon that closes a plain connection without answering the hello expects TLS.
QString tlsRequired(const QString& label);

} // namespace appserver::client
