// One client connection: its hello, its signed-on user and its requests, answered one at a
// time in order of arrival.
#pragma once

#include "Dispatcher.h"

#include <appserver/protocol/Frames.h>

#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace appserver::daemon {

struct SessionLimits {
    QString alias; // the database this daemon serves
    qint64 maxFrame = protocol::defaultMaxFrame;
    std::chrono::milliseconds callTimeout{60'000}; // the longest deadline a call may have
};

class Session : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `socket`, which is connected (and encrypted, with TLS).
    Session(QTcpSocket* socket, Dispatcher& dispatcher, const SessionLimits& limits,
            QObject* parent);

    // Refuses further requests and closes once the running one has been answered.
    void finish();

signals:
    // The connection is closed and nothing is left running; the session deletes itself.
    void ended();

private:
    struct Pending {
        protocol::Request request;
        QDeadlineTimer deadline;
    };

    void readFrames();
    void handle(const QCborMap& message);
    void greet(const QCborMap& message);
    void runNext();
    void deliver(const Outcome& outcome);
    void send(const QByteArray& frame);
    void refuse(quint64 id, const Error& error);
    // Sends `error` about the whole connection, then closes it.
    void closeWith(const Error& error);
    void close();
    void endIfIdle();

    QTcpSocket* socket_;
    Dispatcher& dispatcher_;
    SessionLimits limits_;
    QString peer_;
    protocol::FrameReader reader_;
    QTimer helloTimer_;
    QTimer abortTimer_;
    std::deque<Pending> pending_;
    std::optional<Identity> identity_; // fixed by the last successful sign-on
    int refusedSignOns_ = 0;
    bool greeted_ = false;
    bool busy_ = false;    // a request is with the worker
    bool closing_ = false; // no further requests are taken
    bool ended_ = false;
};

} // namespace appserver::daemon
