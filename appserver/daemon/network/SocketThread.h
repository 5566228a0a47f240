// A thread that reads and writes sockets. A session alone on its thread may run its requests
// there itself, saving the trips to a worker and back; while it does, the thread takes no new
// session, so that the request holds up nobody else.
//
// After a reply, a client usually sends its next request within microseconds. Rather than go to
// sleep at once, and pay for being woken, the thread keeps looking at its sessions' sockets for a
// short while before its event loop blocks, unless a worker still owes it an answer or the
// process has no turn to look free (BriefLook).
#pragma once

#include <QThread>

#include <atomic>
#include <chrono>
#include <vector>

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

    // On the thread itself: the sockets it looks at before sleeping, a reply just sent, and
    // requests handed to a worker and answered.
    void watch(qintptr descriptor);
    void unwatch(qintptr descriptor);
    void replied();
    void dispatched() { ++owed_; }
    void answered() { --owed_; }

private:
    void lookBeforeSleeping();

    QThread thread_;
    const bool runsRequests_;
    std::atomic<int> state_ = 0; // sessions times two, plus one while a request runs
    // Used on the thread only.
    std::vector<qintptr> watched_;
    std::chrono::steady_clock::time_point lastReply_;
    int owed_ = 0;
    bool hooked_ = false;
};

} // namespace appserver::daemon
