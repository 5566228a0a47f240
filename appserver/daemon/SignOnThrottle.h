// Slows down guessing passwords, however many connections guess at once. Each sign-on attempt
// is counted when it arrives, as if it were to be refused, and is given the time at which it may
// be checked:
// - for its user, the first attempt at once and each next one 0.25 s after the last, four times
//   longer each time up to 30 s (from the fifth on), until one succeeds, which clears the
//   user's record;
// - for its address, five at once, then one every ten seconds; a success gives the address
//   back its own attempt and clears nothing else, so that one's own account does not open the
//   way for guessing others'.
// Used from the threads of every session.
#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

namespace appserver::daemon {

class SignOnThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Rules {
        std::chrono::milliseconds firstDelay{250};
        int growth = 4;
        std::chrono::milliseconds longestDelay{30'000};
        int addressBurst = 5;
        std::chrono::milliseconds addressInterval{10'000};
    };

    SignOnThrottle() = default;
    explicit SignOnThrottle(const Rules& rules) : rules_(rules) {}

    // Counts an attempt for `user` from `address` that arrives at `now` and returns when it may
    // be checked; nothing, and nothing counted, when that would be after `latest`.
    std::optional<Clock::time_point> arrive(const QString& user, const QString& address,
                                            Clock::time_point now, Clock::time_point latest);
    // An attempt counted by arrive() succeeded.
    void succeeded(const QString& user, const QString& address);

private:
    struct UserRecord {
        int counted = 0;
        Clock::time_point next; // when the next attempt may be checked
    };
    // The address's theoretical arrival time: attempts keep within the burst while it is less
    // than the burst's intervals ahead of them.
    using AddressRecord = Clock::time_point;

    std::chrono::milliseconds delayAfter(int counted) const;
    void prune(Clock::time_point now);

    const Rules rules_;
    std::mutex mutex_;
    QHash<QString, UserRecord> users_;
    QHash<QString, AddressRecord> addresses_;
};

} // namespace appserver::daemon
