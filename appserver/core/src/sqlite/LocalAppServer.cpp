/*
 * Offers the application server inside the calling process, on a SQLite database file, by passing
 * its calls on with their arguments unchanged to one catalogue server over a SQLite backend.
 */
#include "appserver/LocalAppServer.h"

#include "CatalogServer.h"
#include "SqliteBackend.h"

namespace appserver {

// Keeps the catalogue server and the backend out of the public header. The server is a plain
// member, so it lives exactly as long as its Impl.
struct LocalAppServer::Impl {
    explicit Impl(const QString& path) : server(std::make_unique<SqliteBackend>(path)) {}
    CatalogServer server;
};

LocalAppServer::LocalAppServer(const QString& sqlitePath)
    : d_(std::make_unique<Impl>(sqlitePath)) {}

// Defined here because deleting an Impl needs its complete type.
LocalAppServer::~LocalAppServer() = default;

void LocalAppServer::setStatementLog(StatementLog log) {
    d_->server.setStatementLog(std::move(log));
}

void LocalAppServer::setStatementTimeout(std::chrono::milliseconds timeout) {
    d_->server.setStatementTimeout(timeout);
}

// The reference is to the server inside this object and must not be used after the object is gone.
SessionServer& LocalAppServer::sessions() {
    return d_->server;
}

SessionInfo LocalAppServer::signOn(const SignOn& credentials) {
    return d_->server.signOn(credentials);
}

ResultSet LocalAppServer::open(const QString& serverName, const QString& provider,
                               const QString& commandText, const Params& params) {
    return d_->server.open(serverName, provider, commandText, params);
}

BatchedResult LocalAppServer::openBatched(const QString& serverName, const QString& provider,
                                          const QString& commandText, const Params& params,
                                          int firstRows) {
    return d_->server.openBatched(serverName, provider, commandText, params, firstRows);
}

QVariantMap LocalAppServer::apply(const QString& serverName, const QString& provider,
                                  const RowChange& change) {
    return d_->server.apply(serverName, provider, change);
}

// `args` is passed on by reference, so what the server changes in it reaches the caller.
QVariant LocalAppServer::call(const QString& serverName, const QString& method,
                              QVariantList& args) {
    return d_->server.call(serverName, method, args);
}

} // namespace appserver
