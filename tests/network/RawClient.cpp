#include "RawClient.h"

#include <gtest/gtest.h>

RawClient::RawClient(quint16 port) {
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket_.waitForConnected(5000));
}

void RawClient::send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.waitForBytesWritten(5000);
}

void RawClient::send(const QCborMap& message) {
    send(appserver::protocol::toFrame(message, 1 << 20));
}

std::optional<QCborMap> RawClient::receive() {
    for (;;) {
        if (auto message = reader_.next())
            return message;
        if (!socket_.waitForReadyRead(5000) && socket_.bytesAvailable() == 0)
            return std::nullopt;
        reader_.append(socket_.readAll());
    }
}

bool RawClient::closed() {
    return socket_.state() == QAbstractSocket::UnconnectedState ||
           socket_.waitForDisconnected(5000);
}
