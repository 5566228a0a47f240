// An application server that hands every request to another one; tests derive from it to watch
// or change some of them.
#pragma once

#include "appserver/AppServer.h"

#include <memory>

// Passes each request unchanged to the wrapped server and returns its answer, so a derived class
// overrides only the requests it wants to watch or change and reaches the wrapped server through
// server() for the rest of the work. The pointer is shared, which keeps the wrapped server alive
// as long as this object, and it must not be null because it is dereferenced without a check.
class ForwardingServer : public appserver::AppServer {
public:
    explicit ForwardingServer(std::shared_ptr<appserver::AppServer> server)
        : server_(std::move(server)) {}

    appserver::SessionInfo signOn(const appserver::SignOn& credentials) override {
        return server_->signOn(credentials);
    }
    appserver::ResultSet open(const QString& serverName, const QString& provider,
                              const QString& commandText,
                              const appserver::Params& params) override {
        return server_->open(serverName, provider, commandText, params);
    }
    appserver::BatchedResult openBatched(const QString& serverName, const QString& provider,
                                         const QString& commandText,
                                         const appserver::Params& params, int firstRows) override {
        return server_->openBatched(serverName, provider, commandText, params, firstRows);
    }
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const appserver::RowChange& change) override {
        return server_->apply(serverName, provider, change);
    }
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override {
        return server_->call(serverName, method, args);
    }
    bool sendsBatchesTogether() const override { return server_->sendsBatchesTogether(); }
    // Goes straight to the wrapped server's overload with progress, not through the shorter call()
    // above. A derived class that watches calls therefore has to override both to see both kinds.
    QVariant call(const QString& serverName, const QString& method, QVariantList& args,
                  appserver::CallProgress& progress, const std::function<void()>& waiting) override {
        return server_->call(serverName, method, args, progress, waiting);
    }

protected:
    appserver::AppServer& server() const { return *server_; }

private:
    std::shared_ptr<appserver::AppServer> server_;
};
