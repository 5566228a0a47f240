/*
 * Plays the client's side of the connection over a blocking socket, giving a test control of the
 * exact bytes. Messages given as a map are framed before they go out, while raw bytes go as they
 * are; what comes back collects in reader_ until it holds a whole frame, and bytes past that frame
 * stay for the next receive. signOn sends the hello itself, so a test calls either it or greet on
 * a connection, not both.
 */
#include "RawClient.h"

#include <appserver/protocol/Types.h>

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace protocol = appserver::protocol;

RawClient::RawClient(quint16 port, bool tls, const QHostAddress& from) {
    // The local address has to be bound before connecting.
    if (!from.isNull())
        socket_.bind(from);
    if (!tls) {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(socket_.waitForConnected(5000));
        return;
    }
    socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket_.waitForEncrypted(5000)) << socket_.errorString().toStdString();
}

void RawClient::send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.waitForBytesWritten(5000);
}

void RawClient::send(const QCborMap& message) {
    send(appserver::protocol::toFrame(message, 1 << 20));
}

std::optional<QByteArray> RawClient::receive() {
    for (;;) {
        if (auto message = reader_.next())
            return message;
        // A failed wait with bytes still buffered is no timeout: they go to reader_ first.
        if (!socket_.waitForReadyRead(5000) && socket_.bytesAvailable() == 0)
            return std::nullopt;
        reader_.append(socket_.readAll());
    }
}

bool RawClient::closed() {
    return socket_.state() == QAbstractSocket::UnconnectedState ||
           socket_.waitForDisconnected(5000);
}

qint64 RawClient::unsentAfter(int ms) {
    // Waits at least 1 ms, as a negative time would wait without limit.
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired() && socket_.bytesToWrite() > 0;)
        socket_.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
    return socket_.bytesToWrite();
}

QByteArray RawClient::request(quint64 id, protocol::Operation operation,
                              const QByteArray& arguments, std::chrono::milliseconds deadline) {
    return protocol::toFrame(
        protocol::encode(protocol::Request{id, operation, deadline, arguments}), 1 << 20);
}

bool RawClient::greet() {
    send(protocol::encode(protocol::ClientHello{}));
    const auto hello = receive();
    try {
        // Without a hello the result is false, and nothing is decoded.
        return hello && protocol::decodeServerHello(*hello).version == protocol::protocolVersion;
    } catch (const appserver::Error&) { // the daemon refused the connection
        return false;
    }
}

bool RawClient::signOn(const appserver::SignOn& credentials) {
    if (!greet())
        return false;
    send(request(1, protocol::Operation::SignOn, protocol::encode(credentials)));
    const auto reply = receive();
    return reply && !protocol::decodeReply(*reply).failure;
}
