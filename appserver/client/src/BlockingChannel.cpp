/*
 * Carries framed messages over one connection, either through the TLS socket or, on plain TCP,
 * through direct system calls on the socket's descriptor. The constructor settles the path by
 * setting plain_, and sending, receiving and the open check branch on it. Incoming bytes on both
 * paths collect in reader_, which hands out whole messages, so bytes taken in by an open check are
 * still there for the next receive. The two fail functions record the reason and abort the socket;
 * after that, requireUsable turns away further sends and receives.
 */
#include "BlockingChannel.h"

#include "ConnectFailure.h"

#include <appserver/protocol/Messages.h>

#include <QSslConfiguration>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <poll.h>
#include <sys/socket.h>

namespace appserver::client {
namespace {

constexpr qint64 readChunk = 64 * 1024;

// Cuts the time left to what an int holds: 3,000,000,000 ms becomes 2,147,483,647. A wait can
// therefore end before the deadline does, which is why callers also ask hasExpired before they
// report a timeout.
int remainingMs(QDeadlineTimer deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// Reads errno, so call it before anything that may change errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QSslConfiguration tlsConfiguration(const QString& caFile) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        // An unreadable or empty file yields an empty list, not an error; stopping here names the
        // file instead of leaving a later certificate failure to explain.
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile);
        if (authorities.isEmpty())
            throw Error(Error::Kind::Transport,
                        QStringLiteral("No se pudieron leer certificados de %1.").arg(caFile));
        // Added to the default authorities, not put in their place.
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
    // The descriptor exists only once connected. socket_ still owns it and closes it on abort
    // while plain_ keeps the number, so failed_ must be checked before plain_ is used.
    if (channel == Channel::LoopbackTcp)
        plain_ = int(socket_.socketDescriptor());
}

// The limit holds both ways: maxFrame_ for what is sent, reader_ for what is received.
void BlockingChannel::setMaxFrame(qint64 maxFrame) {
    maxFrame_ = maxFrame;
    reader_.setMaxFrame(maxFrame);
}

void BlockingChannel::send(QByteArrayView body, QDeadlineTimer deadline) {
    requireUsable();
    // Framing comes before the first write, so a message that is too large throws with nothing
    // sent.
    const QByteArray frame = protocol::toFrame(body, maxFrame_);
    if (plain_ >= 0) {
        sendPlain(frame, deadline);
        return;
    }
    socket_.write(frame);
    socket_.flush();
    // Bytes can leave the plain buffer and still wait as encrypted ones, so both counts must reach
    // zero. Running out of time ends the connection, since part of a frame may already be out.
    while (socket_.bytesToWrite() > 0 || socket_.encryptedBytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(remainingMs(deadline)))
            fail(deadline.hasExpired() ? QStringLiteral("no se pudo enviar la solicitud a tiempo")
                                       : socket_.errorString());
    }
}

// Straight to the kernel, waiting only when it takes no more.
void BlockingChannel::sendPlain(QByteArrayView frame, QDeadlineTimer deadline) {
    while (!frame.isEmpty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process; MSG_DONTWAIT leaves the waiting to poll, which knows the deadline.
        const ssize_t sent =
            ::send(plain_, frame.data(), std::size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // The kernel may take only part: if it accepts 60 of 100 bytes, the last 40 go round
            // again.
            frame = frame.sliced(sent);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(systemError());
        pollfd writable{plain_, POLLOUT, 0};
        if (::poll(&writable, 1, remainingMs(deadline)) == 0 && deadline.hasExpired())
            fail(QStringLiteral("no se pudo enviar la solicitud a tiempo"));
    }
}

std::optional<QByteArray> BlockingChannel::nextMessage() {
    try {
        return reader_.next();
    } catch (const Error& error) { // the daemon sent something it should not have
        fail(error.message());
    }
}

// Waits for the kernel to hold bytes and takes as many as the frame being received needs at
// once.
std::optional<QByteArray> BlockingChannel::receivePlain(QDeadlineTimer deadline) {
    for (;;) {
        // Looks in the reader first, because poll does not report bytes already taken from the
        // kernel.
        if (std::optional<QByteArray> message = nextMessage())
            return message;
        pollfd readable{plain_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, remainingMs(deadline));
        if (ready == 0 && deadline.hasExpired())
            return std::nullopt;
        if (ready <= 0)
            continue; // interrupted, or woken before the deadline
        if (readPlain() == 0)
            fail(QStringLiteral("el servidor de aplicaciones cerró la conexión"));
    }
}

qint64 BlockingChannel::readPlain() {
    int error = 0;
    const qint64 read = reader_.fill(
        [&](char* into, qint64 atMost) {
            const ssize_t got = ::recv(plain_, into, std::size_t(atMost), MSG_DONTWAIT);
            // Kept at once, since the reader may run code that changes errno before fill returns;
            // it is put back below for systemError.
            error = errno;
            return qint64(got);
        },
        readChunk);
    if (read == 0)
        peerClosed_ = true;
    if (read < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
        errno = error;
        fail(systemError());
    }
    return read;
}

std::optional<QByteArray> BlockingChannel::receive(QDeadlineTimer deadline) {
    requireUsable();
    if (plain_ >= 0)
        return receivePlain(deadline);
    for (;;) {
        if (std::optional<QByteArray> message = nextMessage())
            return message;
        if (!socket_.waitForReadyRead(remainingMs(deadline))) {
            if (socket_.bytesAvailable() > 0) {
                reader_.append(socket_.readAll()); // the last bytes before the daemon closed
                continue;
            }
            // Only a quiet connection that still stands counts as a timeout. It stays usable, and
            // a partly received frame waits in reader_.
            if (deadline.hasExpired() && socket_.state() == QAbstractSocket::ConnectedState)
                return std::nullopt;
            fail(socket_.errorString());
        }
        // Everything decrypted, straight into the reader: the next wait is for new bytes only.
        do {
            reader_.fill([this](char* into, qint64 atMost) { return socket_.read(into, atMost); },
                         readChunk);
        } while (socket_.bytesAvailable() > 0);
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
    if (plain_ >= 0) {
        pollfd readable{plain_, POLLIN, 0};
        // After the daemon closes, the descriptor stays readable, so peerClosed_ spares further
        // reads.
        if (!peerClosed_ && ::poll(&readable, 1, 0) > 0)
            readPlain();
        return !failed_ && !peerClosed_;
    }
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
