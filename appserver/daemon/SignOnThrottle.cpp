/*
 * Counts refused sign-ons in two tables, by user and by address, and turns each count into a
 * deadline. wait() only reads the deadlines; the caller reports the result through refused() or
 * succeeded(). One mutex covers both tables, and the static helpers rely on the caller holding it.
 */
#include "SignOnThrottle.h"

#include <algorithm>

namespace appserver::daemon {
namespace {

constexpr std::chrono::milliseconds firstDelay{250};
constexpr std::chrono::milliseconds longestDelay{30'000};
// Beyond this many entries, those whose delay has passed are forgotten: an attacker who
// tries many user codes cannot make the table grow without end.
constexpr qsizetype pruneAbove = 10'000;

} // namespace

std::chrono::milliseconds SignOnThrottle::wait(const QString& user, const QString& address) const {
    const std::lock_guard lock(mutex_);
    return std::max(waitFor(users_, user), waitFor(addresses_, address));
}

void SignOnThrottle::refused(const QString& user, const QString& address) {
    const std::lock_guard lock(mutex_);
    refuse(users_, user);
    refuse(addresses_, address);
}

void SignOnThrottle::succeeded(const QString& user, const QString& address) {
    const std::lock_guard lock(mutex_);
    users_.remove(user);
    addresses_.remove(address);
}

std::chrono::milliseconds SignOnThrottle::waitFor(const QHash<QString, Failures>& table,
                                                  const QString& key) {
    const auto it = table.constFind(key);
    // An expired deadline has zero time remaining, the same answer as for a key that was not
    // found.
    return it == table.constEnd() ? std::chrono::milliseconds(0)
                                  : std::chrono::milliseconds(it->until.remainingTime());
}

void SignOnThrottle::refuse(QHash<QString, Failures>& table, const QString& key) {
    if (table.size() > pruneAbove)
        table.removeIf([](const auto& entry) { return entry.value().until.hasExpired(); });
    Failures& failures = table[key];
    // Capping the count at 30 keeps the shift below within 64 bits: 250 << 29 still fits.
    failures.count = std::min(failures.count + 1, 30);
    // Counts 1, 2 and 3 give 250, 500 and 1000 ms; count 7 gives 16 s, and count 8 would give 32
    // s, cut to 30 s.
    const std::chrono::milliseconds delay = std::min(
        longestDelay, std::chrono::milliseconds(firstDelay.count() << (failures.count - 1)));
    failures.until.setRemainingTime(delay);
}

} // namespace appserver::daemon
