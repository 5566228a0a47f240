#include "sign-on/SignOnThrottle.h"

#include <algorithm>

namespace appserver::daemon {
namespace {

// Beyond this many records, those that have held nothing back for a while are forgotten: an
// attacker who tries many user codes cannot make the tables grow without end, nor have a user's
// record forgotten soon after its last refusal.
constexpr qsizetype pruneAbove = 10'000;
constexpr std::chrono::minutes forgetAfter{10};

// A user code names the same user in any case.
QString userKey(const QString& user) {
    return user.toUpper();
}

} // namespace

SignOnThrottle::Turn SignOnThrottle::admit(const QString& user, const QString& address,
                                           Clock::time_point now, quintptr id, Waker waker) {
    const std::lock_guard lock(mutex_);
    std::erase_if(waiters_, [id](const Waiter& waiter) { return waiter.id == id; });
    prune(now);
    const QString key = userKey(user);
    UserRecord& known = users_[key];
    AddressRecord& from = addresses_[address];
    if (known.checking || from.checking >= rules_.checksPerAddress) {
        waiters_.push_back({id, key, address, std::move(waker)});
        return {};
    }
    const Clock::time_point at =
        std::max({now, known.next, from.due - (rules_.addressBurst - 1) * rules_.addressInterval});
    if (at > now)
        return {false, at};
    known.checking = true;
    from.checking += 1;
    from.due = std::max(from.due, now) + rules_.addressInterval;
    return {true, std::nullopt};
}

void SignOnThrottle::finished(const QString& user, const QString& address, Result result,
                              Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    const QString key = userKey(user);
    if (result == Result::Succeeded) {
        users_.remove(key);
    } else if (const auto known = users_.find(key); known != users_.end()) {
        known->checking = false;
        if (result == Result::Refused) {
            known->refused += 1;
            known->next = now + delayAfter(known->refused);
        }
    }
    if (const auto from = addresses_.find(address); from != addresses_.end()) {
        from->checking -= 1;
        if (result != Result::Refused)
            from->due -= rules_.addressInterval;
    }
    wakeWaitersOf(key, address);
}

void SignOnThrottle::withdraw(quintptr id) {
    const std::lock_guard lock(mutex_);
    std::erase_if(waiters_, [id](const Waiter& waiter) { return waiter.id == id; });
}

std::chrono::milliseconds SignOnThrottle::delayAfter(int refused) const {
    std::chrono::milliseconds delay = rules_.firstDelay;
    for (int i = 1; i < refused && delay < rules_.longestDelay; ++i)
        delay *= rules_.growth;
    return std::min(delay, rules_.longestDelay);
}

// Every waiter of the user or the address asks again; those still held back wait again.
void SignOnThrottle::wakeWaitersOf(const QString& user, const QString& address) {
    const auto woken =
        std::stable_partition(waiters_.begin(), waiters_.end(), [&](const Waiter& w) {
            return w.user != user && w.address != address;
        });
    for (auto waiter = woken; waiter != waiters_.end(); ++waiter)
        waiter->wake();
    waiters_.erase(woken, waiters_.end());
}

void SignOnThrottle::prune(Clock::time_point now) {
    if (users_.size() > pruneAbove)
        users_.removeIf([now](const auto& entry) {
            return !entry.value().checking && entry.value().next + forgetAfter <= now;
        });
    if (addresses_.size() > pruneAbove)
        addresses_.removeIf([now](const auto& entry) {
            return entry.value().checking == 0 && entry.value().due <= now;
        });
}

} // namespace appserver::daemon
