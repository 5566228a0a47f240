#include "network/Session.h"

#include <appserver/protocol/Types.h>

#include <QDebug>
#include <QScopeGuard>
#include <QSslSocket>

#include <sys/socket.h>

namespace appserver::daemon {
namespace {

// Until it has signed on, a connection is a stranger: it gets a few seconds for the TLS
// handshake and the hello, and frames of a few kilobytes.
constexpr int helloTimeoutMs = 5'000;
constexpr qint64 strangerMaxFrame = 8 * 1024;
constexpr int closeTimeoutMs = 5'000;
constexpr int maxRefusedSignOns = 3;
// Requests are read while fewer than this many wait and the replies not yet sent stay below
// this size: a client that does not read its replies stops being read.
constexpr std::size_t maxPending = 8;
constexpr qint64 maxUnsent = 256 * 1024;
constexpr qint64 readChunk = 64 * 1024;

// A user code as the log shows it: as long as a code may be, printable characters only.
QString loggedUser(const QString& code) {
    QString shown = code.left(8);
    for (QChar& c : shown)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return shown;
}

} // namespace

Session::Session(QTcpSocket* socket, Dispatcher& dispatcher, SignOnThrottle& throttle,
                 SocketThread& thread, const SessionLimits& limits)
    : socket_(socket), dispatcher_(dispatcher), throttle_(throttle), thread_(thread),
      limits_(limits), address_(socket->peerAddress().toString()),
      peer_(QStringLiteral("%1:%2").arg(address_).arg(socket->peerPort())),
      reader_(std::min(limits.maxFrame, strangerMaxFrame)) {
    socket_->setParent(this);
    socket_->setReadBufferSize(readChunk);
    connect(socket_, &QTcpSocket::readyRead, this, &Session::readFrames);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Session::readFrames);
    if (auto* tls = qobject_cast<QSslSocket*>(socket_))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &Session::readFrames);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        closing_ = true;
        endIfIdle();
    });
    helloTimer_.setSingleShot(true);
    connect(&helloTimer_, &QTimer::timeout, this, [this] {
        const auto* tls = qobject_cast<QSslSocket*>(socket_);
        if (tls && !tls->isEncrypted())
            drop(); // nothing can be said before the handshake
        else
            closeWith(
                Error(Error::Kind::Transport, QStringLiteral("No llegó el saludo a tiempo.")));
    });
    abortTimer_.setSingleShot(true);
    connect(&abortTimer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    signOnTimer_.setSingleShot(true);
    connect(&signOnTimer_, &QTimer::timeout, this, [this] {
        closeWith(Error(Error::Kind::Auth, QStringLiteral("No se inició sesión a tiempo.")));
    });
    throttleTimer_.setSingleShot(true);
    connect(&throttleTimer_, &QTimer::timeout, this, [this] {
        runNext();
        readFrames(); // requests that waited for room
    });
    qInfo().noquote() << "Conexión desde" << peer_;
}

Session::~Session() {
    throttle_.withdraw(quintptr(this));
}

void Session::start() {
    if (ended_) // closed by the client before the session started
        return;
    descriptor_ = socket_->socketDescriptor();
    plain_ = !qobject_cast<QSslSocket*>(socket_);
    thread_.watch(descriptor_);
    if (!greeted_ && !closing_) // bytes may have come first, and a hello with them
        helloTimer_.start(helloTimeoutMs);
    if (!closing_)
        awaitSignOn();
    if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
        connect(tls, &QSslSocket::errorOccurred, this, [this, tls] {
            if (!tls->isEncrypted())
                qWarning().noquote()
                    << "Conexión TLS fallida desde" << peer_ << ":" << tls->errorString();
        });
        tls->startServerEncryption();
    } else {
        readFrames(); // bytes that arrived before the session started
    }
}

void Session::finish() {
    if (!greeted_ || !busy_) {
        close();
        return;
    }
    closing_ = true;
}

void Session::drop() {
    if (!closing_)
        qInfo().noquote() << "Conexión con" << peer_ << "cerrada antes de iniciar sesión";
    closing_ = true;
    helloTimer_.stop();
    pending_.clear();
    socket_->abort();
    endIfIdle();
}

// Runs from the socket's signals and after each answer. A write may signal while a request
// is being handled here; the loop below goes on reading then, so a second reader never starts.
void Session::readFrames() {
    if (closing_) {
        socket_->readAll(); // nothing more is read from a closing connection
        return;
    }
    // Bytes that come before the handshake has begun belong to it.
    if (const auto* tls = qobject_cast<const QSslSocket*>(socket_); tls && !tls->isEncrypted())
        return;
    if (reading_)
        return;
    reading_ = true;
    const auto done = qScopeGuard([this] { reading_ = false; });
    try {
        while (!closing_ && !paused()) {
            if (const std::optional<QByteArray> message = reader_.next()) {
                handle(*message);
                continue;
            }
            const auto read = [this](char* into, qint64 atMost) {
                return socket_->read(into, atMost);
            };
            if (reader_.fill(read, readChunk) <= 0)
                return;
        }
    } catch (const Error& error) { // a frame too large or a malformed message
        closeWith(error);
    }
}

bool Session::paused() const {
    return pending_.size() >= maxPending || unsent() > maxUnsent;
}

qint64 Session::unsent() const {
    const auto* tls = qobject_cast<const QSslSocket*>(socket_);
    return socket_->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void Session::handle(const QByteArray& message) {
    if (!greeted_) {
        greet(message);
        return;
    }
    const protocol::Request request = protocol::decodeRequest(message);
    if (request.operation == protocol::Operation::Stop) {
        if (busy_ && stoppable_ && protocol::decodeStopArguments(request.arguments) == runningId_)
            stoppable_->stop = true;
        return;
    }
    QElapsedTimer arrived;
    arrived.start();
    pending_.push_back(
        {request, QDeadlineTimer(std::min(request.deadline, limits_.callTimeout)), arrived});
    runNext();
}

void Session::greet(const QByteArray& message) {
    const protocol::ClientHello hello = protocol::decodeClientHello(message);
    if (hello.version != protocol::protocolVersion) {
        closeWith(
            Error(Error::Kind::Transport,
                  QStringLiteral("Este programa usa la versión %1 del protocolo y el servidor "
                                 "de aplicaciones la versión %2; instale la versión del "
                                 "programa que corresponde al servidor.")
                      .arg(hello.version)
                      .arg(protocol::protocolVersion)));
        return;
    }
    if (!hello.alias.isEmpty() && hello.alias.compare(limits_.alias, Qt::CaseInsensitive) != 0) {
        closeWith(
            Error(Error::Kind::NotFound,
                  QStringLiteral("Este servidor de aplicaciones no sirve la base de datos %1.")
                      .arg(hello.alias)));
        return;
    }
    greeted_ = true;
    helloTimer_.stop();
    send(protocol::toFrame(
        protocol::encode(protocol::ServerHello{protocol::protocolVersion, limits_.maxFrame}),
        limits_.maxFrame));
}

void Session::runNext() {
    while (!busy_ && !closing_ && !pending_.empty()) {
        const Turn turn = signOnTurn(pending_.front());
        if (turn == Turn::Later)
            return;
        if (turn == Turn::Refused)
            continue;
        const Pending next = pending_.front();
        pending_.pop_front();
        running_ = next.arrived;
        const quint64 id = next.request.id;
        if (next.request.operation == protocol::Operation::SignOn) {
            // A new sign-on replaces the session's user, or leaves none, and gives up the
            // cursors, which read as the user before.
            identity_.reset();
            cursors_ = SessionCursors();
            reader_.setMaxFrame(std::min(limits_.maxFrame, strangerMaxFrame));
            signOnUsers_ = dispatcher_.users().generation();
            awaitSignOn();
        } else if (!identity_) {
            refuse(id, Error(Error::Kind::Auth, QStringLiteral("Debe iniciar sesión antes de usar "
                                                               "el servidor de aplicaciones.")));
            continue;
        } else if (const QString ended = endedByUsers(); !ended.isEmpty()) {
            qInfo().noquote() << "Sesión de" << identity_->user << "desde" << peer_
                              << "terminada:" << ended;
            refuse(id, Error(Error::Kind::Auth, ended));
            close();
            return;
        }
        busy_ = true;
        evictable_ = false;
        runningId_ = id;
        // One that may be stopped runs with the workers, so that this thread reads the stop.
        if (next.request.stoppable)
            stoppable_ = std::make_shared<CallProgress>();
        else if (const std::optional<Outcome> outcome = runHere(next)) {
            settle(*outcome);
            continue;
        }
        thread_.dispatched();
        dispatcher_.dispatch(
            next.request, identity_, address_, next.deadline, cursors_, this,
            [this](const Outcome& outcome) { deliver(outcome); }, stoppable_);
    }
}

// Why the session's user may no longer work, as the daemon's latest view of the users says;
// looked up once for each new view, against a view newer than the sign-on's reading.
QString Session::endedByUsers() {
    const quint64 generation = dispatcher_.users().generation();
    if (generation == usersSeen_)
        return {};
    usersSeen_ = generation;
    return dispatcher_.users().refusal(*identity_);
}

// A request that runs on the session's own thread is answered without a wake-up of a worker
// and of this thread; only when this session is alone here, so that it holds up nobody.
std::optional<Outcome> Session::runHere(const Pending& next) {
    if (next.request.operation == protocol::Operation::SignOn || !thread_.beginRequest())
        return std::nullopt;
    std::optional<Outcome> outcome =
        dispatcher_.runHere(next.request, identity_, address_, next.deadline, cursors_);
    thread_.finishRequest();
    return outcome;
}

// A sign-on runs when the throttle lets it, and is counted from then until its result; one that
// would wait past its deadline is refused at once.
Session::Turn Session::signOnTurn(const Pending& next) {
    if (next.request.operation != protocol::Operation::SignOn)
        return Turn::Now;
    if (throttleTimer_.isActive() || waitingForThrottle_)
        return Turn::Later;
    try {
        signingOn_ = protocol::decodeSignOn(next.request.arguments).user;
    } catch (const Error&) {
        signingOn_.clear(); // the workers refuse it with the reason
    }
    const auto now = SignOnThrottle::Clock::now();
    const SignOnThrottle::Turn turn =
        next.deadline.hasExpired()
            ? SignOnThrottle::Turn{}
            : throttle_.admit(signingOn_, address_, now, quintptr(this), [this] {
                  QMetaObject::invokeMethod(
                      this,
                      [this] {
                          waitingForThrottle_ = false;
                          runNext();
                          readFrames(); // requests that waited for room
                      },
                      Qt::QueuedConnection);
              });
    if (turn.now) {
        signOnCounted_ = true;
        return Turn::Now;
    }
    const auto deadline = now + std::chrono::milliseconds(next.deadline.remainingTime());
    if (!next.deadline.hasExpired() && !turn.askAgainAt) {
        waitingForThrottle_ = true;
        return Turn::Later;
    }
    if (next.deadline.hasExpired() || *turn.askAgainAt > deadline) {
        throttle_.withdraw(quintptr(this));
        const quint64 id = next.request.id;
        pending_.pop_front();
        refuse(id, Error(Error::Kind::Auth,
                         QStringLiteral("Demasiados intentos de inicio de sesión; vuelva a "
                                        "intentarlo más tarde.")));
        return Turn::Refused;
    }
    throttleTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(*turn.askAgainAt - now));
    return Turn::Later;
}

void Session::deliver(const Outcome& outcome) {
    thread_.answered();
    settle(outcome);
    if (closing_)
        return;
    runNext();
    readFrames(); // requests that waited for room
}

// Sends the reply and takes what the request changed, but starts nothing new.
void Session::settle(const Outcome& outcome) {
    busy_ = false;
    stoppable_.reset();
    // The throttle hears of a sign-on before its client does, who may try again at once.
    if (signOnCounted_) {
        signOnCounted_ = false;
        throttle_.finished(signingOn_, address_,
                           outcome.signedOn        ? SignOnThrottle::Result::Succeeded
                           : outcome.signOnRefused ? SignOnThrottle::Result::Refused
                                                   : SignOnThrottle::Result::Unchecked,
                           SignOnThrottle::Clock::now());
    }
    send(outcome.frame);
    evictable_ = !outcome.signedOn && !identity_;
    logRequest(peer_,
               outcome.signedOn ? outcome.signedOn->user
               : identity_      ? identity_->user
                                : QString(),
               outcome.summary,
               std::chrono::microseconds(running_.nsecsElapsed() / 1000) -
                   outcome.summary.duration);
    if (outcome.signedOn) {
        signedOnAs(*outcome.signedOn);
    } else if (outcome.signOnRefused) {
        qWarning().noquote() << "Inicio de sesión rechazado desde" << peer_ << "para el usuario"
                             << loggedUser(signingOn_);
        if (++refusedSignOns_ >= maxRefusedSignOns) {
            closeWith(Error(Error::Kind::Auth,
                            QStringLiteral("Demasiados intentos fallidos de inicio de sesión.")));
            return;
        }
    }
    if (closing_)
        close();
}

// A connection without a signed-on user gets the hello's time and the grace after it.
void Session::awaitSignOn() {
    if (!signOnTimer_.isActive())
        signOnTimer_.start(std::chrono::milliseconds(helloTimeoutMs) + limits_.signOnGrace);
}

void Session::signedOnAs(const Identity& identity) {
    identity_ = identity;
    usersSeen_ = signOnUsers_;
    signOnTimer_.stop();
    reader_.setMaxFrame(limits_.maxFrame);
    QStringList companies;
    for (const int company : std::as_const(identity_->companies))
        companies << QString::number(company);
    qInfo().noquote() << "Sesión iniciada desde" << peer_ << "por el usuario" << identity_->user
                      << "con las empresas" << companies.join(QLatin1Char(','));
}

// Written at once rather than on the next turn of the event loop. On plain TCP, with nothing
// queued before it, the frame goes straight to the kernel: the socket would otherwise arm and
// disarm its write notifier, waking this thread's event loop twice for nothing. What the kernel
// does not take, and any failure, is left to the socket.
void Session::send(const QByteArray& frame) {
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    qsizetype sent = 0;
    if (plain_ && socket_->bytesToWrite() == 0) {
        const ssize_t written = ::send(int(descriptor_), frame.constData(),
                                       std::size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        sent = written > 0 ? qsizetype(written) : 0;
    }
    if (sent < frame.size()) {
        socket_->write(frame.constData() + sent, frame.size() - sent);
        socket_->flush();
    }
    thread_.replied();
}

void Session::refuse(quint64 id, const Error& error) {
    send(protocol::toFrame(protocol::encode(protocol::failed(id, error)), limits_.maxFrame));
}

// Once: whatever else goes wrong with a closing connection has nothing more to tell.
void Session::closeWith(const Error& error) {
    if (closing_)
        return;
    closing_ = true;
    qInfo().noquote() << "Conexión con" << peer_ << "cerrada:" << error.message();
    refuse(0, error);
    close();
}

void Session::close() {
    closing_ = true;
    helloTimer_.stop();
    throttleTimer_.stop();
    signOnTimer_.stop();
    throttle_.withdraw(quintptr(this));
    waitingForThrottle_ = false;
    for (const Pending& pending : pending_)
        refuse(pending.request.id,
               Error(Error::Kind::Transport, QStringLiteral("La conexión se está cerrando.")));
    pending_.clear();
    if (busy_)
        return; // deliver() comes back here
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        endIfIdle();
        return;
    }
    socket_->disconnectFromHost();
    if (!abortTimer_.isActive())
        abortTimer_.start(closeTimeoutMs);
}

void Session::endIfIdle() {
    if (ended_ || busy_ || socket_->state() != QAbstractSocket::UnconnectedState)
        return;
    ended_ = true;
    thread_.unwatch(descriptor_);
    qInfo().noquote() << "Conexión de" << peer_ << "terminada";
    emit ended();
}

} // namespace appserver::daemon
