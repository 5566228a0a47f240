// Hands requests to the workers: sign-ons to the workers that check passwords, everything else
// to the workers that reach the database, each worker with connections of its own. One user,
// and one address, hold at most a fair part of the database's workers. Each outcome is
// delivered back on the thread of its receiver.
#pragma once

#include "configuration/Config.h"
#include "network/RequestHandler.h"
#include "network/WorkerPool.h"
#include "sign-on/Authenticator.h"
#include "sign-on/UserWatch.h"

#include <QObject>

namespace appserver::daemon {

class Dispatcher {
public:
    // Opens every worker's connections; throws Error when the database cannot be opened.
    explicit Dispatcher(const DaemonConfig& config);

    int workers() const { return requests_.size(); }
    int cursors() const { return cursorLimit_->most(); }
    int signOnWorkers() const { return signOns_.size(); }
    // What the users may do now, for the sessions that have signed on.
    const UserWatch& users() const { return users_; }

    // Requests run in parallel: a session that needs its requests in order sends the next one
    // once the last has been answered. Every request but a sign-on runs for `identity`, the
    // session's, with the session's `cursors`; `address` is the client's. `receiver` and
    // `cursors` must outlive the call of `done`, which runs in the receiver's thread's event
    // loop. A request that may be stopped counts into `progress` and stops when it says.
    void dispatch(const protocol::Request& request, const std::optional<Identity>& identity,
                  const QString& address, QDeadlineTimer deadline, SessionCursors& cursors,
                  QObject* receiver, std::function<void(Outcome)> done,
                  std::shared_ptr<CallProgress> progress = nullptr);
    // Runs a request other than a sign-on on this thread, with the connections of an idle
    // worker; nothing when every worker is busy or the user or address holds its share.
    std::optional<Outcome> runHere(const protocol::Request& request,
                                   const std::optional<Identity>& identity, const QString& address,
                                   QDeadlineTimer deadline, SessionCursors& cursors);

private:
    qint64 maxFrame_;
    UserWatch users_;
    std::shared_ptr<CursorLimit> cursorLimit_;
    WorkerPool<RequestHandler> requests_;
    WorkerPool<Authenticator> signOns_; // hashing a password takes long and much memory
};

} // namespace appserver::daemon
