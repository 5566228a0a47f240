// The daemon's listener: accepts connections, with TLS unless unencrypted TCP on a loopback
// address was asked for, gives each its session within the connection limits, and stops
// gracefully.
#pragma once

#include "Config.h"
#include "Session.h"
#include "SignOnThrottle.h"

#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>

namespace appserver::daemon {

class Daemon : public QObject {
    Q_OBJECT
public:
    Daemon(const DaemonConfig& config, Dispatcher& dispatcher, QObject* parent = nullptr);

    // Starts listening; throws ConfigError for an unreadable certificate or key, or an address
    // that cannot be listened on.
    void start();
    // "address:port" as listened on.
    QString address() const;

    // Stops accepting connections, lets running requests finish and closes every session;
    // then emits stopped().
    void stop();

signals:
    void stopped();

private:
    void accept();
    bool makeRoom(const QString& address);
    bool evictOldest(const std::function<bool(const Session*)>& among);

    DaemonConfig config_;
    Dispatcher& dispatcher_;
    SignOnThrottle throttle_;
    QTcpServer* server_ = nullptr;
    std::optional<QSslConfiguration> tls_;
    QList<Session*> sessions_; // oldest first
    bool stopping_ = false;
};

} // namespace appserver::daemon
