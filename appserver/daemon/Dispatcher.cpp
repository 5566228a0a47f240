#include "Dispatcher.h"

namespace appserver::daemon {

Dispatcher::Dispatcher(RequestHandler& handler) : handler_(handler) {
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

Dispatcher::~Dispatcher() {
    worker_.waitForDone();
}

void Dispatcher::dispatch(const protocol::Request& request, QDeadlineTimer deadline,
                          const Caller& caller, QObject* receiver,
                          std::function<void(Outcome)> done) {
    worker_.start([this, request, deadline, caller, receiver, done = std::move(done)] {
        Outcome outcome = handler_.handle(request, deadline, caller);
        QMetaObject::invokeMethod(
            receiver, [done, outcome = std::move(outcome)] { done(outcome); },
            Qt::QueuedConnection);
    });
}

} // namespace appserver::daemon
