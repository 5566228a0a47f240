// Test helper: a client of the daemon that writes whatever bytes it is given and reads the
// frames that come back, to show what a misbehaving client gets.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Messages.h>

#include <QSslSocket>

#include <optional>

class RawClient {
public:
    // Over TLS, without checking the daemon's certificate, or over plain TCP; from `from`, a
    // loopback address, when given.
    explicit RawClient(quint16 port, bool tls = false, const QHostAddress& from = {});

    void send(const QByteArray& bytes);
    void send(const QCborMap& message);
    // The body of the next frame, or nothing when none arrives within five seconds.
    std::optional<QByteArray> receive();
    // Whether the daemon closed the connection, waiting up to five seconds.
    bool closed();
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Writes for `ms` milliseconds what is still to send; the bytes the daemon did not take.
    qint64 unsentAfter(int ms);

    // The frame of request `id`, whose deadline is `deadline` away.
    static QByteArray request(quint64 id, appserver::protocol::Operation operation,
                              const QByteArray& arguments,
                              std::chrono::milliseconds deadline = std::chrono::minutes(1));
    // Sends the hello; whether the daemon answered it with its own.
    bool greet();
    // Sends the hello and then the sign-on, as request 1; whether both were answered without
    // an error.
    bool signOn(const appserver::SignOn& credentials);

private:
    QSslSocket socket_;
    appserver::protocol::FrameReader reader_{1 << 20};
};
