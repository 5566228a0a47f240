/*
 * Owns the server objects and finds them by name; callers get a reference, never ownership, and an
 * unknown name throws.
 */
#include "ServerObjectRegistry.h"

#include "module/RlEmtalServer.h"

namespace appserver {

ServerObjectRegistry::ServerObjectRegistry() {
    add(makeRlEmtalServer());
}

void ServerObjectRegistry::add(std::unique_ptr<ServerObject> object) {
    // The name is copied out before the object is moved into the map.
    const QString name = object->name();
    objects_[name] = std::move(object);
}

ServerObject& ServerObjectRegistry::find(const QString& serverName) const {
    const auto it = findName(objects_, serverName);
    if (it == objects_.end())
        throw Error(Error::Kind::NotFound,
                    QStringLiteral("No existe el servidor de aplicaciones %1.").arg(serverName));
    return *it->second;
}

} // namespace appserver
