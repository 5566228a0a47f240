/*
 * Keeps a copy of the users in memory and judges open sessions against it. The constructor fills
 * the copy, then gives the directory to a thread that reads the users again each interval; take()
 * compares and swaps the copy under the mutex, and refusal() reads it under the same mutex. The
 * destructor sets the stop flag, wakes the thread and joins it.
 */
#include "sign-on/UserWatch.h"

#include <QDebug>

namespace appserver::daemon {
namespace {

QHash<QString, UserRecord> byCode(const QList<UserRecord>& users) {
    QHash<QString, UserRecord> map;
    for (const UserRecord& user : users)
        map.insert(user.code, user);
    return map;
}

} // namespace

UserWatch::UserWatch(const Open& open, std::chrono::milliseconds interval) {
    std::unique_ptr<UserDirectory> users = open();
    // Needs no lock, as the thread does not exist yet; an exception here leaves no thread to join.
    users_ = byCode(users->all());
    thread_ = std::thread([this, interval, users = std::move(users)]() mutable {
        watch(std::move(users), interval);
    });
}

UserWatch::~UserWatch() {
    {
        // Setting the flag under the mutex keeps the thread from missing the wake-up between
        // testing it and going to sleep. The lock must be released before the join, because the
        // thread takes it again to leave its wait.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

void UserWatch::watch(std::unique_ptr<UserDirectory> users, std::chrono::milliseconds interval) {
    bool failing = false;
    std::unique_lock lock(mutex_);
    // A timeout gives false and leads to another reading; true means stopping.
    while (!stop_.wait_for(lock, interval, [this] { return stopping_; })) {
        // The database is read unlocked so that refusal() need not wait for it, and take() locks
        // this same non-recursive mutex.
        lock.unlock();
        try {
            take(byCode(users->all()));
            if (failing)
                qInfo().noquote() << "Los usuarios se leen de nuevo de la base de datos";
            failing = false;
        } catch (const std::exception& error) { // the view stays; sign-ons read the database
            // Only the first failure of a run is logged: three failed readings and a good one give
            // one warning and one recovery line.
            if (!failing)
                qWarning().noquote() << "No se pudieron leer los usuarios:" << error.what();
            failing = true;
        }
        lock.lock();
    }
}

// Says in the log whose sessions end.
void UserWatch::take(QHash<QString, UserRecord> users) {
    const std::lock_guard lock(mutex_);
    // Listings carry no hashes, so a new password alone is no change; a new user or type is one,
    // though the loop below logs nothing for it.
    if (users == users_)
        return;
    const QString ending = QStringLiteral(": sus sesiones terminan en su próxima solicitud");
    for (const UserRecord& before : std::as_const(users_)) {
        const auto now = users.constFind(before.code);
        if (now == users.cend()) {
            qInfo().noquote() << "Usuario" << before.code << QStringLiteral("eliminado") + ending;
        } else if (now->disabled && !before.disabled) {
            qInfo().noquote() << "Usuario" << before.code << QStringLiteral("desactivado") + ending;
        } else {
            // With companies 1, 2, 3 before and 1, 3, 4 now, only the loss of 2 is logged.
            for (const int company : before.companies)
                if (!now->companies.contains(company))
                    qInfo().noquote() << "Usuario" << before.code << "sin la empresa"
                                      << QString::number(company) + ending;
        }
    }
    users_ = std::move(users);
    // Raised after the swap, so whoever sees the new number and then calls refusal() gets a view
    // at least that new.
    generation_.fetch_add(1, std::memory_order_release);
}

QString UserWatch::refusal(const Identity& who) const {
    const std::lock_guard lock(mutex_);
    const auto user = users_.constFind(who.user);
    if (user == users_.cend())
        return QStringLiteral("El usuario %1 ya no existe; la sesión terminó.").arg(who.user);
    if (user->disabled)
        return QStringLiteral("El usuario %1 está desactivado; la sesión terminó.").arg(who.user);
    for (const int company : who.companies)
        if (!user->companies.contains(company))
            return QStringLiteral("El usuario %1 ya no tiene acceso a la empresa %2; la sesión "
                                  "terminó: inicie sesión de nuevo.")
                .arg(who.user)
                .arg(company);
    return {};
}

} // namespace appserver::daemon
