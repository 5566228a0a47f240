/*
 * Looks up a server factory by protocol, connects through it on demand and keeps the server until
 * Close. The references and server objects handed out come from shared(), which picks between the
 * plain server, the answers sent ahead and the replay of a calculation. Errors that the server
 * layer raises while connecting, prefetching or calling by name are rethrown as EDatabaseError
 * with the same message.
 */
#include "host/core/data/Connection.h"

#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/SysUtils.h"
#include "host/core/data/PrefetchedAnswers.h"
#include "host/core/data/RequestReplay.h"

#include <QHash>

namespace host {

namespace {

// A static inside the function is built on first use, so registrations made during static
// initialization elsewhere find it ready.
QHash<QString, ServerFactory>& factories() {
    static QHash<QString, ServerFactory> registry;
    return registry;
}

// Registration and Open both use this key, so " LOCAL ", "local" and an empty protocol reach the
// same factory.
QString protocolKey(const QString& protocol) {
    const QString key = Trim(protocol).toLower();
    return key.isEmpty() ? QStringLiteral("local") : key;
}

} // namespace

void registerServerFactory(const QString& protocol, ServerFactory factory) {
    factories().insert(protocolKey(protocol), std::move(factory));
}

TServerObject::TServerObject(std::shared_ptr<appserver::AppServer> server, QString serverName)
    : server_(std::move(server)), serverName_(std::move(serverName)) {}

QVariant TServerObject::Call(const QString& method, QVariantList& args) const {
    try {
        return server_->call(serverName_, method, args);
    } catch (const appserver::Error& error) {
        throw EDatabaseError(error.message());
    }
}

SDCOMConnection::SDCOMConnection(QObject* owner) : TComponent(owner) {}

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::Open() {
    if (server_)
        return;
    const QString protocol = protocolKey(gStProtocolo);
    const auto found = factories().constFind(protocol);
    if (found == factories().constEnd())
        throw EDatabaseError(
            QStringLiteral("No hay servidor de aplicaciones para el protocolo '%1'").arg(protocol));
    try {
        server_ = (*found)();
    } catch (const appserver::Error& error) {
        throw EDatabaseError(error.message());
    }
    // A factory may also fail by returning null; server_ then stays null and the next Open tries
    // again.
    if (!server_)
        throw EDatabaseError(
            QStringLiteral("No se pudo conectar con el servidor de aplicaciones (%1)")
                .arg(protocol));
}

void SDCOMConnection::Close() {
    // Answers left here would be served again after the next Open, still over the old server.
    prefetched_.reset();
    server_.reset();
}

appserver::AppServer& SDCOMConnection::Server() {
    return *shared();
}

TServerObject SDCOMConnection::AppServer() {
    // The object shares ownership of what shared() returns now, so it outlives Close, and one
    // taken during a prefetch keeps using those answers after EndPrefetch.
    return TServerObject(shared(), serverName_);
}

void SDCOMConnection::Prefetch(std::vector<appserver::BatchRequest> requests) {
    Open();
    try {
        prefetched_ = std::make_shared<PrefetchedAnswers>(server_, std::move(requests));
    } catch (const appserver::Error& error) {
        throw EDatabaseError(error.message());
    }
}

// Answers sent ahead come first; while calculations are replayed, their requests go through
// the replay.
std::shared_ptr<appserver::AppServer> SDCOMConnection::shared() {
    Open();
    const std::shared_ptr<appserver::AppServer>& server = prefetched_ ? prefetched_ : server_;
    if (RequestReplay* replay = RequestReplay::active())
        return replay->standIn(server);
    return server;
}

} // namespace host
