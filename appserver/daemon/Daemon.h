// The daemon's listener: accepts connections, with TLS unless unencrypted TCP on a loopback
// address was asked for, gives each its session, and stops gracefully.
#pragma once

#include "Config.h"
#include "Session.h"

#include <QSet>
#include <QTcpServer>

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

    DaemonConfig config_;
    Dispatcher& dispatcher_;
    QTcpServer* server_ = nullptr;
    QSet<Session*> sessions_;
    bool stopping_ = false;
};

} // namespace appserver::daemon
