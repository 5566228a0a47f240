#include "BlockingChannel.h"

#include "ConnectFailure.h"

#include <appserver/protocol/Messages.h>

#include <QSslConfiguration>

#include <algorithm>
#include <limits>

namespace appserver::client {
namespace {

constexpr qint64 readChunk = 64 * 1024;

int remainingMs(QDeadlineTimer deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

QSslConfiguration tlsConfiguration(const QString& caFile) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile);
        if (authorities.isEmpty())
            throw Error(Error::Kind::Transport,
                        QStringLiteral("No se pudieron leer certificados de %1.").arg(caFile));
        configuration.addCaCertificates(authorities);
    }
    return configuration;
}

} // namespace

BlockingChannel::BlockingChannel(const QString& host, quint16 port, Channel channel,
                                 const QString& caFile, QDeadlineTimer deadline)
    : label_(QStringLiteral("%1:%2").arg(host).arg(port)), reader_(protocol::defaultMaxFrame),
      maxFrame_(protocol::defaultMaxFrame) {
    bool ready = false;
    if (channel == Channel::Tls) {
        socket_.setSslConfiguration(tlsConfiguration(caFile));
        socket_.connectToHostEncrypted(host, port);
        ready = socket_.waitForEncrypted(remainingMs(deadline));
    } else {
        // Unbuffered: a request goes straight to the kernel, without a trip through the event
        // dispatcher to arm and disarm a write notifier.
        socket_.connectToHost(host, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
        ready = socket_.waitForConnected(remainingMs(deadline));
    }
    if (!ready)
        throw Error(Error::Kind::Transport,
                    connectFailure(socket_, label_, channel == Channel::Tls));
    // Each request goes out as soon as it is written, without waiting for more to send.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void BlockingChannel::setMaxFrame(qint64 maxFrame) {
    maxFrame_ = maxFrame;
    reader_.setMaxFrame(maxFrame);
}

void BlockingChannel::send(QByteArrayView body, QDeadlineTimer deadline) {
    requireUsable();
    socket_.write(protocol::toFrame(body, maxFrame_));
    socket_.flush();
    while (socket_.bytesToWrite() > 0 || socket_.encryptedBytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(remainingMs(deadline)))
            fail(deadline.hasExpired() ? QStringLiteral("no se pudo enviar la solicitud a tiempo")
                                       : socket_.errorString());
    }
}

std::optional<QByteArray> BlockingChannel::receive(QDeadlineTimer deadline) {
    requireUsable();
    for (;;) {
        try {
            if (std::optional<QByteArray> message = reader_.next())
                return message;
        } catch (const Error& error) { // the daemon sent something it should not have
            fail(error.message());
        }
        if (!socket_.waitForReadyRead(remainingMs(deadline))) {
            if (socket_.bytesAvailable() > 0) {
                reader_.append(socket_.readAll()); // the last bytes before the daemon closed
                continue;
            }
            if (deadline.hasExpired() && socket_.state() == QAbstractSocket::ConnectedState)
                return std::nullopt;
            fail(socket_.errorString());
        }
        // Straight into the reader, as much as the frame being received needs: on plain TCP
        // what is left in the kernel wakes the next wait at once; on TLS everything decrypted
        // is taken, since the next wait is for new bytes only.
        do {
            reader_.fill([this](char* into, qint64 atMost) { return socket_.read(into, atMost); },
                         readChunk);
        } while (!socket_.openMode().testFlag(QIODevice::Unbuffered) &&
                 socket_.bytesAvailable() > 0);
    }
}

void BlockingChannel::fail(const QString& reason) {
    failed_ = true;
    failure_ = reason;
    socket_.abort();
    throw Error(Error::Kind::Transport,
                QStringLiteral("Se perdió la conexión con el servidor de aplicaciones %1: %2")
                    .arg(label_, reason));
}

void BlockingChannel::fail(const Error& error) {
    failed_ = true;
    failure_ = error.message();
    socket_.abort();
    throw error;
}

bool BlockingChannel::isOpen() {
    if (failed_)
        return false;
    // Looking without waiting takes in a close or a reset that has arrived, and any bytes.
    socket_.waitForReadyRead(0);
    reader_.append(socket_.readAll());
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void BlockingChannel::requireUsable() const {
    if (failed_)
        throw Error(Error::Kind::Transport,
                    QStringLiteral("La conexión con el servidor de aplicaciones %1 se interrumpió "
                                   "(%2); inicie la sesión de nuevo.")
                        .arg(label_, failure_));
}

} // namespace appserver::client
