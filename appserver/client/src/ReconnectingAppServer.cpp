/*
 * Forwards requests to a RemoteAppServer, first replacing a connection that was lost. Every
 * request goes through connected(), which dials again and repeats the last successful sign-on, so
 * the new session has its user before the request runs. A request that fails midway is not sent
 * again: its error reaches the caller.
 */
#include "appserver/ReconnectingAppServer.h"

namespace appserver {

ReconnectingAppServer::ReconnectingAppServer(Connect connect, Notice notice)
    : connect_(std::move(connect)), notice_(std::move(notice)), server_(connect_()) {}

RemoteAppServer& ReconnectingAppServer::connected() {
    if (server_ && server_->isConnected())
        return *server_;
    // Cursors hold the old connection weakly, so those with rows still to read throw from here on.
    // If dialling fails, server_ stays null and the next request tries again.
    server_.reset();
    try {
        // Kept local until signed on; otherwise a failed sign-on would leave an open connection
        // without a user for the next request.
        auto server = connect_();
        if (credentials_)
            server->signOn(*credentials_);
        server_ = std::move(server);
    } catch (const Error& error) {
        throw Error(Error::Kind::Transport,
                    QStringLiteral("Se perdió la conexión con el servidor de aplicaciones y no se "
                                   "pudo restablecer: %1 Lo que está editando se conserva; "
                                   "vuelva a intentarlo.")
                        .arg(error.message()));
    }
    if (credentials_ && notice_)
        notice_(QStringLiteral("Conexión con el servidor de aplicaciones restablecida; sesión "
                               "iniciada de nuevo como %1.")
                    .arg(credentials_->user));
    return *server_;
}

SessionInfo ReconnectingAppServer::signOn(const SignOn& credentials) {
    const SessionInfo session = connected().signOn(credentials);
    // Stored only after success, so a rejected password never replaces the credentials that
    // reconnecting uses.
    credentials_ = credentials;
    return session;
}

ResultSet ReconnectingAppServer::open(const QString& serverName, const QString& provider,
                                      const QString& commandText, const Params& params) {
    return connected().open(serverName, provider, commandText, params);
}

BatchedResult ReconnectingAppServer::openBatched(const QString& serverName, const QString& provider,
                                                 const QString& commandText, const Params& params,
                                                 int firstRows) {
    return connected().openBatched(serverName, provider, commandText, params, firstRows);
}

QVariantMap ReconnectingAppServer::apply(const QString& serverName, const QString& provider,
                                         const RowChange& change) {
    return connected().apply(serverName, provider, change);
}

QVariant ReconnectingAppServer::call(const QString& serverName, const QString& method,
                                     QVariantList& args) {
    return connected().call(serverName, method, args);
}

// A loss midway throws and drops the answers already received, though changes earlier in the batch
// may have been stored.
std::vector<BatchAnswer> ReconnectingAppServer::batch(const std::vector<BatchRequest>& requests) {
    return connected().batch(requests);
}

QVariant ReconnectingAppServer::call(const QString& serverName, const QString& method,
                                     QVariantList& args, CallProgress& progress,
                                     const std::function<void()>& waiting) {
    return connected().call(serverName, method, args, progress, waiting);
}

} // namespace appserver
