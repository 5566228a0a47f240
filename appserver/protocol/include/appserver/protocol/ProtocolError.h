// The error for a message that does not follow the protocol: the peer cannot be trusted further.
#pragma once

#include <appserver/AppServer.h>

namespace appserver::protocol {

class ProtocolError : public Error {
public:
    explicit ProtocolError(const QString& detail)
        : Error(Kind::Transport, QStringLiteral("Mensaje no válido: %1").arg(detail)) {}
};

} // namespace appserver::protocol
