// A server object: the providers and late-bound methods that clients reach under one name.
#pragma once

#include "Provider.h"

#include <appserver/Names.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace appserver {

// The entry of `map` whose key is `name` without regard to case: names mostly come as they were
// registered, which an exact look-up finds; a few entries are then compared one by one.
template <class Map> auto findName(const Map& map, const QString& name) {
    const auto exact = map.find(name);
    if (exact != map.end())
        return exact;
    return std::find_if(map.begin(), map.end(),
                        [&](const auto& entry) { return sameName(entry.first, name); });
}

class ServerObject {
public:
    using Method = std::function<QVariant(const Context& context, QVariantList& args)>;
    struct MethodEntry {
        Method run;
        QList<int> secretArguments; // positions never shown in a log
    };

    explicit ServerObject(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void addProvider(const QString& name, std::unique_ptr<Provider> provider);
    void addMethod(const QString& name, Method method, QList<int> secretArguments = {});

    // Both look names up without regard to case and throw Error(NotFound) for unknown ones.
    Provider& provider(const QString& name) const;
    const MethodEntry& method(const QString& name) const;

private:
    QString name_;
    std::map<QString, std::unique_ptr<Provider>> providers_; // by the name as registered
    std::map<QString, MethodEntry> methods_;
};

} // namespace appserver
