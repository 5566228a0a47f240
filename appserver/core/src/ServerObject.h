// A server object: the providers and late-bound methods that clients reach under one name.
#pragma once

#include "Provider.h"

#include <functional>
#include <map>
#include <memory>

namespace appserver {

// Orders names without regard to case, so that a name is found as it comes, without a copy.
struct CaselessLess {
    bool operator()(const QString& a, const QString& b) const {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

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
    std::map<QString, std::unique_ptr<Provider>, CaselessLess> providers_;
    std::map<QString, MethodEntry, CaselessLess> methods_;
};

} // namespace appserver
