#include "network/Daemon.h"

#include "network/KeyPair.h"

#include <QDateTime>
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
// How often accepting is tried again once the process has run out of descriptors or memory.
constexpr int acceptRetryMs = 250;
// The certificate's expiry is looked at when it is loaded and daily, and warned of this early.
constexpr std::chrono::hours expiryCheckEvery(24);
constexpr qint64 expiryWarningDays = 30;

QSslKey readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(
            QStringLiteral("No se pudo leer la clave TLS %1: %2").arg(path, file.errorString()));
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

// Threads that read and write the sockets, as many as cores: a session alone on one runs its
// requests there. The first never does, so that a new connection always finds a thread free
// to read it.
int socketThreadCount() {
    return std::max(2, QThread::idealThreadCount());
}

} // namespace

Daemon::Daemon(const DaemonConfig& config, Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), config_(config), dispatcher_(dispatcher) {
    for (int i = 0; i < socketThreadCount(); ++i)
        socketThreads_.push_back(std::make_unique<SocketThread>(i > 0));
    acceptRetry_.setSingleShot(true);
    acceptRetry_.setInterval(acceptRetryMs);
    connect(&acceptRetry_, &QTimer::timeout, this, [this] {
        if (!stopping_)
            server_->resumeAccepting();
    });
}

Daemon::~Daemon() = default;

void Daemon::start() {
    if (!config_.insecureTcp) {
        tls_ = tlsConfiguration(config_);
        warnIfCertificateExpires();
        connect(&expiryCheck_, &QTimer::timeout, this, &Daemon::warnIfCertificateExpires);
        expiryCheck_.start(expiryCheckEvery);
    }
    server_ = new Listener(tls_.has_value(), this);
    server_->setListenBacklogSize(listenBacklog);
    server_->setMaxPendingConnections(std::numeric_limits<int>::max());
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &Daemon::accept);
    connect(server_, &QTcpServer::acceptError, this, &Daemon::acceptFailed);
    if (!server_->listen(config_.listen, config_.port))
        throw ConfigError(QStringLiteral("No se puede escuchar en %1:%2: %3")
                              .arg(config_.listen.toString())
                              .arg(config_.port)
                              .arg(server_->errorString()));
}

QString Daemon::address() const {
    return QStringLiteral("%1:%2")
        .arg(server_->serverAddress().toString())
        .arg(server_->serverPort());
}

void Daemon::reloadCertificate() {
    if (!tls_)
        return;
    try {
        requireMatchingKey(config_.certificateFile, config_.keyFile);
        tls_ = tlsConfiguration(config_);
    } catch (const ConfigError& error) {
        qCritical().noquote() << "No se recargó el certificado TLS; se sigue usando el anterior:"
                              << error.what();
        return;
    }
    qInfo().noquote() << "Certificado TLS recargado de" << config_.certificateFile;
    warnIfCertificateExpires();
}

void Daemon::warnIfCertificateExpires() const {
    const QDateTime expiry = tls_->localCertificate().expiryDate();
    const qint64 days = QDateTime::currentDateTimeUtc().daysTo(expiry);
    const QString when = expiry.toUTC().toString(Qt::ISODate);
    if (expiry <= QDateTime::currentDateTimeUtc())
        qWarning().noquote() << "El certificado TLS" << config_.certificateFile << "venció el"
                             << when << ": los clientes que lo comprueban no se conectarán";
    else if (days < expiryWarningDays)
        qWarning().noquote() << "El certificado TLS" << config_.certificateFile << "vence el"
                             << when << ", dentro de" << days << "días";
}

// The server stops accepting on any error but a passing one, such as running out of descriptors
// (EMFILE, ENFILE) or of memory; the connections that close meanwhile make room again.
// A pause ends, for the log, with the first connection taken a second after the last failure.
void Daemon::acceptFailed() {
    if (!lastAcceptFailure_.isValid())
        qWarning().noquote() << "No se aceptan conexiones por ahora:" << server_->errorString()
                             << "; se reintenta cada" << acceptRetryMs << "ms";
    lastAcceptFailure_.start();
    acceptRetry_.start();
}

void Daemon::accept() {
    if (lastAcceptFailure_.isValid() && lastAcceptFailure_.hasExpired(1000)) {
        lastAcceptFailure_.invalidate();
        qWarning().noquote() << "Se aceptan conexiones de nuevo";
    }
    while (QTcpSocket* socket = server_->nextPendingConnection())
        serve(socket);
}

void Daemon::serve(QTcpSocket* socket) {
    const QString address = socket->peerAddress().toString();
    if (stopping_ || !makeRoom(address)) {
        if (!stopping_)
            qWarning().noquote() << "Conexión desde" << address
                                 << "rechazada: demasiadas conexiones";
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        tls->setSslConfiguration(*tls_);
    SocketThread& thread = leastBusyThread();
    const SessionLimits limits{config_.alias, config_.maxFrame, config_.callTimeout,
                               config_.signOnGrace};
    auto* session = new Session(socket, dispatcher_, throttle_, thread, limits);
    // Before the move: from then on its thread may see the socket close and end it.
    connect(session, &Session::ended, this, [this, session] { ended(session); });
    clients_.append({session, &thread, address});
    session->moveToThread(thread.thread());
    QMetaObject::invokeMethod(session, &Session::start, Qt::QueuedConnection);
}

// The thread with the fewest sessions that is not running a request of its only one, the first
// thread last among equals since it never runs requests itself. Counts the new session there.
SocketThread& Daemon::leastBusyThread() {
    std::vector<SocketThread*> threads;
    for (const std::unique_ptr<SocketThread>& thread : socketThreads_)
        threads.push_back(thread.get());
    std::stable_sort(threads.begin(), threads.end(), [](SocketThread* a, SocketThread* b) {
        return std::pair(a->sessions(), !a->runsRequests()) <
               std::pair(b->sessions(), !b->runsRequests());
    });
    for (SocketThread* thread : threads)
        if (thread->admit())
            return *thread;
    Q_UNREACHABLE(); // the first thread always admits
}

// The daemon deletes its sessions, so that none it still lists is gone.
void Daemon::ended(Session* session) {
    const auto ending = std::find_if(clients_.begin(), clients_.end(),
                                     [session](const Client& c) { return c.session == session; });
    ending->thread->leave();
    clients_.erase(ending);
    session->deleteLater();
    if (stopping_ && clients_.isEmpty())
        emit stopped();
}

// Whether a connection from `address` fits; when that address or the daemon is full, the
// oldest connection there that has not signed on makes room for it.
bool Daemon::makeRoom(const QString& address) {
    const auto fromAddress = [&address](const Client& c) {
        return !c.leaving && c.address == address;
    };
    if (std::count_if(clients_.begin(), clients_.end(), fromAddress) >=
            config_.maxConnectionsPerAddress &&
        !evictOldest(fromAddress))
        return false;
    const auto staying =
        std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return !c.leaving; });
    return staying < config_.maxConnections ||
           evictOldest([](const Client& c) { return !c.leaving; });
}

bool Daemon::evictOldest(const std::function<bool(const Client&)>& among) {
    const auto oldest = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) {
        return among(c) && c.session->evictable();
    });
    if (oldest == clients_.end())
        return false;
    oldest->leaving = true; // it ends in its own thread, and then leaves clients_
    QMetaObject::invokeMethod(oldest->session, &Session::drop, Qt::QueuedConnection);
    return true;
}

void Daemon::stop() {
    if (stopping_)
        return;
    stopping_ = true;
    qInfo().noquote() << "Deteniendo el servidor de aplicaciones;" << clients_.size()
                      << "conexiones abiertas";
    server_->close();
    if (clients_.isEmpty()) {
        emit stopped();
        return;
    }
    for (const Client& client : std::as_const(clients_))
        QMetaObject::invokeMethod(client.session, &Session::finish, Qt::QueuedConnection);
}

} // namespace appserver::daemon
