#include "network/SocketThread.h"

#include <appserver/BriefLook.h>

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <utility>

#include <poll.h>
#include <sched.h>

namespace appserver::daemon {
namespace {

constexpr int running = 1;
constexpr int oneSession = 2;

// How long after a reply the thread keeps looking for the next request before it sleeps.
constexpr std::chrono::microseconds lookFor(100);
// More sockets than this are left to the event loop alone.
constexpr std::size_t maxLookedAt = 64;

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
    return runsRequests_ && state_.compare_exchange_strong(alone, oneSession | running);
}

void SocketThread::finishRequest() {
    state_ -= running;
}

void SocketThread::watch(qintptr descriptor) {
    if (!hooked_) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                             [this] { lookBeforeSleeping(); });
            hooked_ = true;
        }
    }
    watched_.push_back(descriptor);
}

void SocketThread::unwatch(qintptr descriptor) {
    // A descriptor closed and opened again for a newer session is watched once for each.
    if (const auto it = std::find(watched_.begin(), watched_.end(), descriptor);
        it != watched_.end())
        watched_.erase(it);
}

void SocketThread::replied() {
    lastReply_ = std::chrono::steady_clock::now();
}

// Returns as soon as a socket has bytes, so that the event loop finds them without sleeping;
// gives the processor to other threads between looks.
void SocketThread::lookBeforeSleeping() {
    if (owed_ > 0 || watched_.empty() || watched_.size() > maxLookedAt)
        return;
    const auto until = std::exchange(lastReply_, {}) + lookFor; // once per reply
    if (std::chrono::steady_clock::now() >= until)
        return;
    const BriefLook look;
    if (!look)
        return;
    std::vector<pollfd> sockets;
    for (const qintptr descriptor : watched_)
        sockets.push_back({int(descriptor), POLLIN, 0});
    while (::poll(sockets.data(), nfds_t(sockets.size()), 0) == 0 &&
           std::chrono::steady_clock::now() < until)
        sched_yield();
}

} // namespace appserver::daemon
