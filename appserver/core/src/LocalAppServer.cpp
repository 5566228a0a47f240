/*
 * Answers requests in the calling process by handing each one to a SessionServer under the local
 * identity. Signing on changes only the user code of that identity; each request then takes its
 * own copy through localUser(), so a later sign-on does not alter one already under way. The mutex
 * guards the identity alone and is not held while a request runs.
 */
#include "appserver/LocalAppServer.h"

#include "appserver/SqliteServer.h"

#include <future>

namespace appserver {

LocalAppServer::LocalAppServer(std::shared_ptr<SessionServer> sessions)
    : sessions_(std::move(sessions)) {}

LocalAppServer::LocalAppServer(const QString& sqlitePath)
    : LocalAppServer(openSqliteServer(sqlitePath)) {}

SessionInfo LocalAppServer::signOn(const SignOn& credentials) {
    // Checked before the identity is touched, so a refused company leaves the earlier user in
    // place.
    if (!sessions_->holdsCompany(credentials.company))
        throw Error(Error::Kind::NotFound,
                    QStringLiteral("La empresa %1 no existe en esta base de datos.")
                        .arg(credentials.company));
    const std::lock_guard lock(mutex_);
    local_.user = credentials.user;
    return {credentials.user, local_.userType, credentials.company};
}

Identity LocalAppServer::localUser() const {
    const std::lock_guard lock(mutex_);
    return local_;
}

ResultSet LocalAppServer::open(const QString& serverName, const QString& provider,
                               const QString& commandText, const Params& params) {
    return sessions_->open(localUser(), serverName, provider, commandText, params);
}

BatchedResult LocalAppServer::openBatched(const QString& serverName, const QString& provider,
                                          const QString& commandText, const Params& params,
                                          int firstRows) {
    return sessions_->openBatched(localUser(), serverName, provider, commandText, params,
                                  firstRows);
}

QVariantMap LocalAppServer::apply(const QString& serverName, const QString& provider,
                                  const RowChange& change) {
    return sessions_->apply(localUser(), serverName, provider, change);
}

QVariant LocalAppServer::call(const QString& serverName, const QString& method,
                              QVariantList& args) {
    return sessions_->call(localUser(), serverName, method, args);
}

// The server takes requests from any thread, one at a time: a request the calling thread makes
// meanwhile waits for this one to end.
QVariant LocalAppServer::call(const QString& serverName, const QString& method, QVariantList& args,
                              CallProgress& progress, const std::function<void()>& waiting) {
    // The task captures this by reference, so it must outlive the future declared after it. Should
    // waiting() throw, the destructor of a future from std::async still blocks until the call
    // ends.
    const RequestContext request(localUser(), QDeadlineTimer(QDeadlineTimer::Forever), &progress);
    std::future<QVariant> result = std::async(
        std::launch::async, [&] { return sessions_->call(request, serverName, method, args); });
    // A call that ends within the first 50 ms never reaches waiting().
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        waiting();
    // Rethrows on the calling thread whatever the call threw on its own.
    return result.get();
}

} // namespace appserver
