// The connection to the application server, chosen by the sign-on protocol, and the
// late-bound server object it yields.
#pragma once

#include "appserver/AppServer.h"
#include "host/core/Component.h"
#include "host/core/quendal_core_export.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace host {

// Yields a connected, signed-on application server.
using ServerFactory = std::function<std::shared_ptr<appserver::AppServer>()>;

// Makes `protocol` (compared case-insensitively) reach the servers that `factory` yields; a
// later registration of the same protocol replaces the earlier one.
QUENDAL_CORE_EXPORT void registerServerFactory(const QString& protocol, ServerFactory factory);

// The application server object as an automation object: methods called by name.
class QUENDAL_CORE_EXPORT TServerObject {
public:
    TServerObject(std::shared_ptr<appserver::AppServer> server, QString serverName);

    // Calls the method on the server object; arguments passed by reference come back in
    // `args`. Server errors raise EDatabaseError with the server's message.
    QVariant Call(const QString& method, QVariantList& args) const;

private:
    std::shared_ptr<appserver::AppServer> server_;
    QString serverName_;
};

class QUENDAL_CORE_EXPORT SDCOMConnection : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString ServerGUID READ ServerGUID WRITE SetServerGUID)
    Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
public:
    explicit SDCOMConnection(QObject* owner = nullptr);
    ~SDCOMConnection() override;

    QString ServerGUID() const { return serverGuid_; }
    void SetServerGUID(const QString& guid) { serverGuid_ = guid; }
    // The server object that datasets and calls address ("QRlEmtal.QRlEmtalDmr").
    QString ServerName() const { return serverName_; }
    void SetServerName(const QString& name) { serverName_ = name; }

    bool Connected() const { return server_ != nullptr; }
    void SetConnected(bool connected) { connected ? Open() : Close(); }
    // Reaches the server of the protocol in gStProtocolo (empty: "local"). EDatabaseError when
    // no server is registered for it or the server cannot be reached.
    void Open();
    void Close();

    // The connected server, connecting first.
    appserver::AppServer& Server();
    // Whether the connected server sends a batch's requests together; false when not connected.
    bool SendsBatchesTogether() const { return server_ && server_->sendsBatchesTogether(); }
    // The server object named ServerName, connecting first.
    TServerObject AppServer();

    // Sends the requests as one batch, connecting first; until EndPrefetch the first request
    // that asks the same as one of them takes its answer instead of reaching the server. For
    // requests that an action is about to make one after another.
    void Prefetch(std::vector<appserver::BatchRequest> requests);
    void EndPrefetch() { prefetched_.reset(); }

private:
    std::shared_ptr<appserver::AppServer> shared();

    QString serverGuid_;
    QString serverName_;
    std::shared_ptr<appserver::AppServer> server_;
    std::shared_ptr<appserver::AppServer> prefetched_; // over server_, until EndPrefetch
};

} // namespace host
