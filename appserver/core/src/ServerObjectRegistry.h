// The server objects this application server knows, found by server name.
#pragma once

#include "ServerObject.h"

#include <map>
#include <memory>

namespace appserver {

class ServerObjectRegistry {
public:
    ServerObjectRegistry();
    // Looks the name up without regard to case; throws Error(NotFound) for an unknown one.
    ServerObject& find(const QString& serverName) const;

private:
    void add(std::unique_ptr<ServerObject> object);
    std::map<QString, std::unique_ptr<ServerObject>> objects_; // by the name as registered
};

} // namespace appserver
