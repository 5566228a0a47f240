/*
 * Listens for clients and turns each accepted socket into a Session, which then lives in sessions_
 * until it ends. start() loads the certificate and key and opens the port; from then on Listener
 * queues sockets and accept() empties that queue, making room by dropping sessions that are
 * evictable. stop() closes the listener and asks each session to finish, and the last one to leave
 * triggers stopped(). start() must come before address() and stop(), which use server_ unchecked.
 */
#include "Daemon.h"

#include <QDebug>
#include <QFile>
#include <QSslKey>
#include <QSslSocket>

#include <algorithm>
#include <limits>

namespace appserver::daemon {
namespace {

// Connections the kernel holds before the daemon takes them; it takes them as they come.
constexpr int listenBacklog = 4096;

// QSslKey must be told the algorithm and comes out null when the text does not fit it, so each is
// tried in turn. No passphrase is given, so an encrypted key ends in the error too.
QSslKey readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(
            QStringLiteral("No se pudo leer la clave TLS %1: %2").arg(path, file.errorString()));
    // Read once, since both attempts need the whole text.
    const QByteArray pem = file.readAll();
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        const QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    throw ConfigError(
        QStringLiteral("%1 no es una clave privada PEM (RSA o EC) sin contraseña.").arg(path));
}

QSslConfiguration tlsConfiguration(const DaemonConfig& config) {
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(config.certificateFile);
    if (chain.isEmpty())
        throw ConfigError(
            QStringLiteral("No se pudo leer el certificado TLS %1.").arg(config.certificateFile));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_3OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove who they are by signing on
    // The file must hold the server's own certificate first, followed by any intermediate ones, as
    // TLS sends them in this order.
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(readKey(config.keyFile));
    return tls;
}

// Accepts every connection at once, so that no backlog fills up with handshakes under way,
// and turns off Nagle's algorithm: each frame goes out as soon as it is written.
class Listener final : public QTcpServer {
public:
    Listener(bool tls, QObject* parent) : QTcpServer(parent), tls_(tls) {}

protected:
    // Only wraps the descriptor and queues the socket; the TLS handshake starts later, in
    // Daemon::accept, once the connection is known to fit.
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        addPendingConnection(socket);
    }

private:
    bool tls_;
};

} // namespace

Daemon::Daemon(const DaemonConfig& config, Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), config_(config), dispatcher_(dispatcher) {}

// The certificate and key are loaded first, so a bad one throws before any port is opened.
void Daemon::start() {
    if (!config_.insecureTcp)
        tls_ = tlsConfiguration(config_);
    server_ = new Listener(tls_.has_value(), this);
    // Takes effect only when set before listen().
    server_->setListenBacklogSize(listenBacklog);
    // Qt stops accepting at 30 queued connections by default; the limits are applied in accept()
    // instead.
    server_->setMaxPendingConnections(std::numeric_limits<int>::max());
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &Daemon::accept);
    if (!server_->listen(config_.listen, config_.port))
        throw ConfigError(QStringLiteral("No se puede escuchar en %1:%2: %3")
                              .arg(config_.listen.toString())
                              .arg(config_.port)
                              .arg(server_->errorString()));
}

// Asks the socket rather than the configuration, so a configured port 0 shows as the port the
// system chose.
QString Daemon::address() const {
    return QStringLiteral("%1:%2")
        .arg(server_->serverAddress().toString())
        .arg(server_->serverPort());
}

void Daemon::accept() {
    const SessionLimits limits{config_.alias, config_.maxFrame, config_.callTimeout};
    // Takes all that are queued, since one signal may find several waiting.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const QString address = socket->peerAddress().toString();
        if (stopping_ || !makeRoom(address)) {
            if (!stopping_)
                qInfo().noquote() << "Conexión desde" << address
                                  << "rechazada: demasiadas conexiones";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            // tls_ is set whenever the listener makes TLS sockets, because start() derives the
            // listener's mode from it.
            tls->setSslConfiguration(*tls_);
            connect(tls, &QSslSocket::errorOccurred, this, [tls] {
                if (!tls->isEncrypted())
                    qInfo().noquote() << "Conexión TLS fallida desde"
                                      << tls->peerAddress().toString() << ":" << tls->errorString();
            });
            tls->startServerEncryption();
        }
        auto* session = new Session(socket, dispatcher_, throttle_, limits, this);
        sessions_.append(session);
        // Only takes the session off the list, as it deletes itself. During a stop the last one to
        // leave reports the end.
        connect(session, &Session::ended, this, [this, session] {
            sessions_.removeOne(session);
            if (stopping_ && sessions_.isEmpty())
                emit stopped();
        });
    }
}

// Whether a connection from `address` fits; when that address or the daemon is full, the
// oldest connection there that has not signed on makes room for it.
bool Daemon::makeRoom(const QString& address) {
    // The address is checked first, because an eviction there also lowers the total. With a limit
    // of 4 per address and 4 open from it, one of those must go, or the newcomer is refused even
    // if the daemon has room.
    const auto fromAddress = [&address](const Session* s) { return s->address() == address; };
    if (std::count_if(sessions_.begin(), sessions_.end(), fromAddress) >=
            config_.maxConnectionsPerAddress &&
        !evictOldest(fromAddress))
        return false;
    // Here the connection dropped may come from another address.
    return sessions_.size() < config_.maxConnections ||
           evictOldest([](const Session*) { return true; });
}

bool Daemon::evictOldest(const std::function<bool(const Session*)>& among) {
    // Sessions are appended as they arrive, so the first match is the oldest.
    const auto oldest = std::find_if(sessions_.begin(), sessions_.end(),
                                     [&](const Session* s) { return s->evictable() && among(s); });
    if (oldest == sessions_.end())
        return false;
    (*oldest)->drop(); // ends the session, which leaves sessions_
    return true;
}

void Daemon::stop() {
    if (stopping_)
        return;
    stopping_ = true;
    qInfo().noquote() << "Deteniendo el servidor de aplicaciones;" << sessions_.size()
                      << "conexiones abiertas";
    server_->close();
    // With no session left to end, nothing else would emit stopped().
    if (sessions_.isEmpty()) {
        emit stopped();
        return;
    }
    // Loops over a copy: finish() may end a session at once, which removes it from sessions_.
    for (Session* session : QList<Session*>(sessions_))
        session->finish();
}

} // namespace appserver::daemon
