// The daemon's listener: accepts connections, with TLS unless unencrypted TCP on a loopback
// address was asked for, gives each its session within the connection limits on the least busy
// of the threads that read and write the sockets, and stops gracefully.
#pragma once

#include "configuration/Config.h"
#include "network/Session.h"
#include "network/SocketThread.h"
#include "sign-on/SignOnThrottle.h"

#include <QElapsedTimer>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace appserver::daemon {

class Daemon : public QObject {
    Q_OBJECT
public:
    Daemon(const DaemonConfig& config, Dispatcher& dispatcher, QObject* parent = nullptr);
    // Stops the sockets' threads.
    ~Daemon() override;

    // Starts listening; throws ConfigError for an unreadable certificate or key, or an address
    // that cannot be listened on.
    void start();
    // "address:port" as listened on.
    QString address() const;
    // Gives a connected socket, made in this thread, its session, or closes it when there is
    // no room; a QSslSocket gets the daemon's certificate. Every accepted connection comes here.
    void serve(QTcpSocket* socket);

    // Stops accepting connections, lets running requests finish and closes every session;
    // then emits stopped().
    void stop();
    // Reads the certificate and key again, for the connections to come; keeps the ones in use
    // when the new pair cannot be read or does not match, and logs why.
    void reloadCertificate();

signals:
    void stopped();

private:
    struct Client {
        Session* session;
        SocketThread* thread;
        QString address;
        bool leaving = false; // asked to make room
    };

    void accept();
    void acceptFailed();
    SocketThread& leastBusyThread();
    void warnIfCertificateExpires() const;
    bool makeRoom(const QString& address);
    bool evictOldest(const std::function<bool(const Client&)>& among);
    void ended(Session* session);

    DaemonConfig config_;
    Dispatcher& dispatcher_;
    SignOnThrottle throttle_;
    QTcpServer* server_ = nullptr;
    std::optional<QSslConfiguration> tls_;
    std::vector<std::unique_ptr<SocketThread>> socketThreads_;
    QList<Client> clients_;           // oldest first
    QTimer expiryCheck_{this};        // daily, with TLS
    QTimer acceptRetry_{this};        // while accepting waits for descriptors or memory
    QElapsedTimer lastAcceptFailure_; // valid while accepting is paused
    bool stopping_ = false;
};

} // namespace appserver::daemon
