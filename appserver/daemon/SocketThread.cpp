/*
 * Packs the session count and the request flag into one atomic, so admitting a session and
 * starting a request exclude each other without a lock.
 */
#include "SocketThread.h"

namespace appserver::daemon {
namespace {

constexpr int running = 1;
constexpr int oneSession = 2;

} // namespace

SocketThread::SocketThread(bool runsRequests) : runsRequests_(runsRequests) {
    thread_.start();
}

SocketThread::~SocketThread() {
    thread_.quit();
    thread_.wait();
}

bool SocketThread::admit() {
    int state = state_.load();
    do {
        if (state & running)
            return false;
    } while (!state_.compare_exchange_weak(state, state + oneSession));
    return true;
}

void SocketThread::leave() {
    state_ -= oneSession;
}

bool SocketThread::beginRequest() {
    int alone = oneSession;
    // Succeeds from exactly 2, one session and no request; two sessions (4) leave the state
    // unchanged.
    return runsRequests_ && state_.compare_exchange_strong(alone, oneSession | running);
}

void SocketThread::finishRequest() {
    state_ -= running;
}

} // namespace appserver::daemon
