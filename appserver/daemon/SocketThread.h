// A thread that reads and writes sockets. A session alone on its thread may run its requests
// there itself, saving the trips to a worker and back; while it does, the thread takes no new
// session, so that the request holds up nobody else.
#pragma once

#include <QThread>

#include <atomic>

namespace appserver::daemon {

class SocketThread {
public:
    // A thread that never runs requests itself always takes new sessions.
    explicit SocketThread(bool runsRequests);
    // Stops the thread once its event loop is idle.
    ~SocketThread();
    SocketThread(const SocketThread&) = delete;
    SocketThread& operator=(const SocketThread&) = delete;

    QThread* thread() { return &thread_; }
    int sessions() const { return state_.load() >> 1; }
    bool runsRequests() const { return runsRequests_; }

    // Counts a new session unless the thread is running a request; from any thread.
    bool admit();
    void leave();

    // On the thread itself: whether its only session may run a request now. If so, call
    // finishRequest() when it is done.
    bool beginRequest();
    void finishRequest();

private:
    QThread thread_;
    const bool runsRequests_;
    std::atomic<int> state_ = 0; // sessions times two, plus one while a request runs
};

} // namespace appserver::daemon
