// The database the daemon serves: its application server and its users, on the engine that
// the configuration names.
#pragma once

#include "Config.h"
#include "UserDirectory.h"

#include <appserver/SessionServer.h>

#include <chrono>
#include <memory>

namespace appserver::daemon {

class BackEnd {
public:
    virtual ~BackEnd() = default;

    virtual SessionServer& server() = 0;
    virtual UserDirectory& users() = 0;
    // How long the client statements of the next call may run.
    virtual void setStatementTimeout(std::chrono::milliseconds timeout) = 0;
    // Engine and database for the log; never a password.
    virtual QString description() const = 0;
};

// Opens the configured database; throws Error when it cannot be opened or the engine is
// unknown.
std::unique_ptr<BackEnd> openBackEnd(const BackEndConfig& config);

} // namespace appserver::daemon
