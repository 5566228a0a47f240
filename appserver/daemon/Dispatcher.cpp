/*
 * A pool held to a single thread runs requests one after another, and a queued call carries each
 * outcome to the receiver's thread.
 */
#include "Dispatcher.h"

namespace appserver::daemon {

Dispatcher::Dispatcher(RequestHandler& handler) : handler_(handler) {
    worker_.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread from expiring.
    worker_.setExpiryTimeout(-1);
}

Dispatcher::~Dispatcher() {
    worker_.waitForDone();
}

void Dispatcher::dispatch(const protocol::Request& request, const std::optional<Identity>& identity,
                          QDeadlineTimer deadline, QObject* receiver,
                          std::function<void(Outcome)> done) {
    // Captures copies, since the task outlives this call.
    worker_.start([this, request, identity, deadline, receiver, done = std::move(done)] {
        Outcome outcome = handler_.handle(request, identity, deadline);
        QMetaObject::invokeMethod(
            receiver, [done, outcome = std::move(outcome)] { done(outcome); },
            Qt::QueuedConnection);
    });
}

} // namespace appserver::daemon
