// One client connection: its hello, its signed-on user and its requests, answered one at a
// time in order of arrival. Its requests are read only while it reads its replies.
#pragma once

#include "network/Dispatcher.h"
#include "network/SocketThread.h"
#include "sign-on/SignOnThrottle.h"

#include <appserver/protocol/Frames.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <deque>

namespace appserver::daemon {

struct SessionLimits {
    QString alias; // the database this daemon serves
    qint64 maxFrame = protocol::defaultMaxFrame;
    std::chrono::milliseconds callTimeout{60'000}; // the longest deadline a call may have
    // How long past the hello's deadline a connection may stay without a signed-on user.
    std::chrono::milliseconds signOnGrace{30'000};
};

class Session : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `socket`, which is connected. The session is then moved to `thread`,
    // which has counted it; start() runs there.
    Session(QTcpSocket* socket, Dispatcher& dispatcher, SignOnThrottle& throttle,
            SocketThread& thread, const SessionLimits& limits);
    ~Session() override;

    // Neither signed on nor waiting for an answer: may be dropped to make room. Read from any
    // thread.
    bool evictable() const { return evictable_; }

    // Begins the TLS handshake, if any; the handshake and the hello must end within a few
    // seconds.
    void start();
    // Refuses further requests and closes once the running one has been answered.
    void finish();
    // Closes at once; for a connection that has not signed on, to make room for a new one.
    void drop();

signals:
    // The connection is closed and nothing is left running; the session may be deleted.
    void ended();

private:
    struct Pending {
        protocol::Request request;
        QDeadlineTimer deadline;
        QElapsedTimer arrived;
    };

    void readFrames();
    bool paused() const;
    qint64 unsent() const;
    void handle(const QByteArray& message);
    void greet(const QByteArray& message);
    void runNext();
    QString endedByUsers();
    enum class Turn { Now, Later, Refused };
    Turn signOnTurn(const Pending& next);
    std::optional<Outcome> runHere(const Pending& next);
    void deliver(const Outcome& outcome);
    void settle(const Outcome& outcome);
    void awaitSignOn();
    void signedOnAs(const Identity& identity);
    void send(const QByteArray& frame);
    void refuse(quint64 id, const Error& error);
    // Sends `error` about the whole connection, then closes it.
    void closeWith(const Error& error);
    void close();
    void endIfIdle();

    QTcpSocket* socket_;
    Dispatcher& dispatcher_;
    SignOnThrottle& throttle_;
    SocketThread& thread_;
    SessionLimits limits_;
    QString address_;
    QString peer_; // address and port, for the log
    protocol::FrameReader reader_;
    QTimer helloTimer_{this}; // children, so that they move with the session
    QTimer abortTimer_{this};
    QTimer throttleTimer_{this};
    QTimer signOnTimer_{this};
    std::deque<Pending> pending_;
    std::optional<Identity> identity_; // fixed by the last successful sign-on
    SessionCursors cursors_;           // read by the request that runs, if any
    QString signingOn_;                // the user code of the sign-on with the workers
    quint64 signOnUsers_ = 0;          // the view of the users when that sign-on began
    quint64 usersSeen_ = 0;            // the view of the users the identity was last checked in
    bool waitingForThrottle_ = false;  // for a check of the same user or address to end
    bool signOnCounted_ = false;       // by the throttle, until the sign-on's result
    QElapsedTimer running_;            // since the running request arrived
    int refusedSignOns_ = 0;
    bool greeted_ = false;
    bool busy_ = false;                       // a request is with the workers
    quint64 runningId_ = 0;                   // the id of that request
    std::shared_ptr<CallProgress> stoppable_; // its progress, when it may be stopped
    bool closing_ = false;                    // no further requests are taken
    bool ended_ = false;
    bool reading_ = false;    // readFrames() is on the stack
    qintptr descriptor_ = -1; // watched by the thread from start() until the end
    bool plain_ = false;      // plain TCP rather than TLS
    std::atomic<bool> evictable_ = true;
};

} // namespace appserver::daemon
