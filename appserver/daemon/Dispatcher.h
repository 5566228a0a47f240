// Hands requests to the one worker thread that reaches the back end, in order of arrival, and
// delivers each outcome back on the thread of its receiver.
#pragma once

#include "RequestHandler.h"

#include <QObject>
#include <QThreadPool>

#include <functional>

namespace appserver::daemon {

class Dispatcher {
public:
    explicit Dispatcher(RequestHandler& handler);
    // Waits for the request that is running.
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // `receiver` must outlive the call of `done`, which runs in its thread's event loop.
    void dispatch(const protocol::Request& request, const std::optional<Identity>& identity,
                  QDeadlineTimer deadline, QObject* receiver, std::function<void(Outcome)> done);

private:
    RequestHandler& handler_;
    QThreadPool worker_;
};

} // namespace appserver::daemon
