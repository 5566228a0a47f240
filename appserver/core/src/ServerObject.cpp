/*
 * Keeps the providers and methods of one server object by name. The look-ups hand out references
 * into the maps, which own the entries, and throw NotFound for a name that has none.
 */
#include "ServerObject.h"

namespace appserver {

void ServerObject::addProvider(const QString& name, std::unique_ptr<Provider> provider) {
    // Registering the same spelling again destroys the earlier provider, and references to it from
    // provider() then dangle.
    providers_[name] = std::move(provider);
}

void ServerObject::addMethod(const QString& name, Method method, QList<int> secretArguments) {
    methods_[name] = {std::move(method), std::move(secretArguments)};
}

Provider& ServerObject::provider(const QString& name) const {
    const auto it = findName(providers_, name);
    if (it == providers_.end())
        throw Error(Error::Kind::NotFound,
                    QStringLiteral("El servidor de aplicaciones %1 no tiene el proveedor %2.")
                        .arg(name_, name));
    return *it->second;
}

const ServerObject::MethodEntry& ServerObject::method(const QString& name) const {
    const auto it = findName(methods_, name);
    if (it == methods_.end())
        throw Error(Error::Kind::NotFound,
                    QStringLiteral("El servidor de aplicaciones %1 no tiene el método %2.")
                        .arg(name_, name));
    return it->second;
}

} // namespace appserver
