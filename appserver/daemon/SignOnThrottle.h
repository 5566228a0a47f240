// Slows down guessing passwords: after each refused sign-on, the next attempt for the same user
// or from the same address waits, twice as long each time, until a sign-on succeeds. Used from
// the threads of every session.
#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace appserver::daemon {

class SignOnThrottle {
public:
    // How long an attempt for `user` from `address` must still wait; zero when it may run.
    std::chrono::milliseconds wait(const QString& user, const QString& address) const;
    void refused(const QString& user, const QString& address);
    void succeeded(const QString& user, const QString& address);

private:
    struct Failures {
        int count = 0;
        QDeadlineTimer until; // when the next attempt may run
    };
    static std::chrono::milliseconds waitFor(const QHash<QString, Failures>& table,
                                             const QString& key);
    static void refuse(QHash<QString, Failures>& table, const QString& key);

    mutable std::mutex mutex_;
    QHash<QString, Failures> users_;
    QHash<QString, Failures> addresses_;
};

} // namespace appserver::daemon
