// The daemon's view of what its users may do, read again from the database a few times a second
// by a thread of its own: a user disabled, removed or given fewer companies, from this machine
// or another, loses its open sessions at their next request.
#pragma once

#include "sign-on/UserDirectory.h"

#include <appserver/SessionServer.h>

#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace appserver::daemon {

class UserWatch {
public:
    using Open = std::function<std::unique_ptr<UserDirectory>()>;

    // Reads the users at once, through a directory of `open`, and then every `interval`; throws
    // Error when the first reading fails.
    UserWatch(const Open& open, std::chrono::milliseconds interval);
    ~UserWatch();
    UserWatch(const UserWatch&) = delete;
    UserWatch& operator=(const UserWatch&) = delete;

    // Grows each time the view changes: a session that has seen this number needs no new look.
    quint64 generation() const { return generation_.load(std::memory_order_acquire); }
    // Why a session of `who` must end, in the view as it is: the user is disabled, removed or
    // has lost one of the session's companies; empty when it may go on.
    QString refusal(const Identity& who) const;

private:
    void watch(std::unique_ptr<UserDirectory> users, std::chrono::milliseconds interval);
    void take(QHash<QString, UserRecord> users);

    mutable std::mutex mutex_;
    QHash<QString, UserRecord> users_; // by code as stored
    std::atomic<quint64> generation_{1};
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace appserver::daemon
