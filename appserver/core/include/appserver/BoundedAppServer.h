// An application server whose client statements stop at a timeout the caller sets before each
// request.
#pragma once

#include <appserver/AppServer.h>

#include <chrono>

namespace appserver {

class BoundedAppServer : public AppServer {
public:
    // How long the client statements of the next requests may run before they are cancelled
    // with Error(Timeout).
    virtual void setStatementTimeout(std::chrono::milliseconds timeout) = 0;
};

} // namespace appserver
