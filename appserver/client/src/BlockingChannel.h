// A blocking connection to the daemon that carries protocol frames, each step within a deadline;
// once it has failed it stays failed.
#pragma once

#include <appserver/RemoteAppServer.h>
#include <appserver/protocol/Frames.h>

#include <QDeadlineTimer>
#include <QSslSocket>

namespace appserver::client {

class BlockingChannel {
public:
    // Connects and, for Channel::Tls, completes the handshake; throws Error(Transport).
    BlockingChannel(const QString& host, quint16 port, Channel channel, const QString& caFile,
                    QDeadlineTimer deadline);

    // "host:port", for messages.
    const QString& label() const { return label_; }
    void setMaxFrame(qint64 maxFrame);

    // Sends a message's body. Throws FrameTooLarge, leaving the connection as it was, for a
    // message over the maximum.
    void send(QByteArrayView body, QDeadlineTimer deadline);
    // The next message's body, or nothing when the deadline passes first.
    std::optional<QByteArray> receive(QDeadlineTimer deadline);

    // Closes the connection for good and throws Error(Transport) saying why.
    [[noreturn]] void fail(const QString& reason);
    // Closes the connection for good and throws `error`, which the daemon sent as it closed.
    [[noreturn]] void fail(const Error& error);
    // Throws Error(Transport) once the connection has failed.
    void requireUsable() const;
    // False once the connection has failed or the daemon has closed it; does not wait.
    bool isOpen();

private:
    // The next whole message received; a malformed one ends the connection.
    std::optional<QByteArray> nextMessage();
    void sendPlain(QByteArrayView frame, QDeadlineTimer deadline);
    std::optional<QByteArray> receivePlain(QDeadlineTimer deadline);
    // Takes what the kernel holds; returns what recv returned, 0 once the daemon has closed.
    qint64 readPlain();

    QString label_;
    QSslSocket socket_;
    protocol::FrameReader reader_;
    qint64 maxFrame_;
    // On plain TCP, the socket's descriptor, read and written without Qt's socket layer, which
    // costs more than the request; -1 on TLS.
    int plain_ = -1;
    bool peerClosed_ = false;
    bool failed_ = false;
    QString failure_;
};

} // namespace appserver::client
