// Slows down guessing passwords, however many connections guess at once. An attempt is counted
// as soon as it is let through to the check, as if it were to be refused, and one user has one
// attempt checked at a time, one address two:
// - for its user, after each refusal the next attempt waits 0.25 s, four times longer after
//   each further one up to 30 s (from the fifth on), until one succeeds, which clears the
//   user's record;
// - for its address, five refusals at once, then one every ten seconds; a success gives the
//   address back its own turn and clears nothing else, so that one's own account opens no way
//   to guess others'.
// An attempt held back waits for the time it is told, or, behind a check of its user or
// address, until that check ends and its waker is called. Used from the threads of every
// session.
#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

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
        int checksPerAddress = 2;
    };

    // Whether an attempt may be checked now; when not, the time to ask again, unless it waits
    // for a check to end.
    struct Turn {
        bool now = false;
        std::optional<Clock::time_point> askAgainAt;
    };
    enum class Result { Succeeded, Refused, Unchecked };
    // Called, on the throttle's lock, when a check that held an attempt back has ended; only
    // until the attempt asks again or is withdrawn.
    using Waker = std::function<void()>;

    SignOnThrottle() = default;
    explicit SignOnThrottle(const Rules& rules) : rules_(rules) {}

    // Asks whether attempt `id` for `user` from `address` may be checked at `now`; if so it
    // is counted until finished() tells its result.
    Turn admit(const QString& user, const QString& address, Clock::time_point now, quintptr id,
               Waker waker);
    void finished(const QString& user, const QString& address, Result result,
                  Clock::time_point now);
    // Attempt `id` no longer waits.
    void withdraw(quintptr id);

private:
    struct UserRecord {
        int refused = 0;
        Clock::time_point next; // when the next attempt may be checked
        bool checking = false;
    };
    struct AddressRecord {
        // The theoretical arrival time of the next refusal: attempts keep within the burst
        // while it is less than the burst's intervals ahead of them.
        Clock::time_point due;
        int checking = 0;
    };
    struct Waiter {
        quintptr id;
        QString user;
        QString address;
        Waker wake;
    };

    std::chrono::milliseconds delayAfter(int refused) const;
    void wakeWaitersOf(const QString& user, const QString& address);
    void prune(Clock::time_point now);

    const Rules rules_;
    std::mutex mutex_;
    QHash<QString, UserRecord> users_;
    QHash<QString, AddressRecord> addresses_;
    std::vector<Waiter> waiters_;
};

} // namespace appserver::daemon
