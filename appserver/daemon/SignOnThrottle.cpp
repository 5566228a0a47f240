#include "SignOnThrottle.h"

#include <algorithm>

namespace appserver::daemon {
namespace {

// Beyond this many records, those that have held nothing back for a while are forgotten: an
// attacker who tries many user codes cannot make the tables grow without end, nor have a user's
// record forgotten soon after its last attempt.
constexpr qsizetype pruneAbove = 10'000;
constexpr std::chrono::minutes forgetAfter{10};

} // namespace

std::optional<SignOnThrottle::Clock::time_point> SignOnThrottle::arrive(const QString& user,
                                                                        const QString& address,
                                                                        Clock::time_point now,
                                                                        Clock::time_point latest) {
    const std::lock_guard lock(mutex_);
    prune(now);
    const UserRecord known = users_.value(user, UserRecord{0, now});
    const AddressRecord due = addresses_.value(address, now);
    const Clock::time_point at =
        std::max({now, known.next, due - (rules_.addressBurst - 1) * rules_.addressInterval});
    if (at > latest)
        return std::nullopt;
    UserRecord& counted = users_[user];
    counted.counted = known.counted + 1;
    counted.next = at + delayAfter(counted.counted);
    addresses_[address] = std::max(due, at) + rules_.addressInterval;
    return at;
}

void SignOnThrottle::succeeded(const QString& user, const QString& address) {
    const std::lock_guard lock(mutex_);
    users_.remove(user);
    if (const auto due = addresses_.find(address); due != addresses_.end())
        *due -= rules_.addressInterval;
}

std::chrono::milliseconds SignOnThrottle::delayAfter(int counted) const {
    std::chrono::milliseconds delay = rules_.firstDelay;
    for (int i = 1; i < counted && delay < rules_.longestDelay; ++i)
        delay *= rules_.growth;
    return std::min(delay, rules_.longestDelay);
}

void SignOnThrottle::prune(Clock::time_point now) {
    if (users_.size() > pruneAbove)
        users_.removeIf(
            [now](const auto& entry) { return entry.value().next + forgetAfter <= now; });
    if (addresses_.size() > pruneAbove)
        addresses_.removeIf([now](const auto& entry) { return entry.value() <= now; });
}

} // namespace appserver::daemon
