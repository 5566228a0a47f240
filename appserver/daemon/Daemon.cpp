#include "Daemon.h"

#include <QDebug>
#include <QFile>
#include <QSslKey>
#include <QSslServer>

namespace appserver::daemon {
namespace {

constexpr int handshakeTimeoutMs = 10'000;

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

} // namespace

Daemon::Daemon(const DaemonConfig& config, Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), config_(config), dispatcher_(dispatcher) {}

void Daemon::start() {
    if (config_.insecureTcp) {
        server_ = new QTcpServer(this);
    } else {
        auto* tls = new QSslServer(this);
        tls->setSslConfiguration(tlsConfiguration(config_));
        tls->setHandshakeTimeout(handshakeTimeoutMs);
        connect(tls, &QSslServer::errorOccurred, this,
                [](QSslSocket* socket, QAbstractSocket::SocketError) {
                    qInfo().noquote()
                        << "Conexión TLS fallida desde" << socket->peerAddress().toString() << ":"
                        << socket->errorString();
                });
        server_ = tls;
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &Daemon::accept);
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

void Daemon::accept() {
    const SessionLimits limits{config_.alias, config_.maxFrame, config_.callTimeout};
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (stopping_) { // a handshake that ended after stop()
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* session = new Session(socket, dispatcher_, limits, this);
        sessions_.insert(session);
        connect(session, &Session::ended, this, [this, session] {
            sessions_.remove(session);
            if (stopping_ && sessions_.isEmpty())
                emit stopped();
        });
    }
}

void Daemon::stop() {
    if (stopping_)
        return;
    stopping_ = true;
    qInfo().noquote() << "Deteniendo el servidor de aplicaciones;" << sessions_.size()
                      << "conexiones abiertas";
    server_->close();
    if (sessions_.isEmpty()) {
        emit stopped();
        return;
    }
    for (Session* session : QSet<Session*>(sessions_))
        session->finish();
}

} // namespace appserver::daemon
