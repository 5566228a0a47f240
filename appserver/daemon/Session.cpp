/*
 * Runs the protocol of one connection as a small state machine on the socket's events. Bytes go
 * through reader_ to handle(): the first message must be the hello, later ones queue in pending_,
 * and runNext() gives the dispatcher one at a time. deliver() sends the outcome, updates the user
 * and starts the next. Closing may begin at any point, but the session ends only when the socket
 * is disconnected and no request is with the worker.
 */
#include "Session.h"

#include <QDebug>

namespace appserver::daemon {
namespace {

constexpr int helloTimeoutMs = 10'000;
constexpr int closeTimeoutMs = 5'000;
// Counts waiting requests, not the one with the worker: with 8 waiting, the next one closes the
// connection.
constexpr std::size_t maxPending = 8;
// Counted over the whole connection; a successful sign-on in between does not reset it.
constexpr int maxRefusedSignOns = 3;

} // namespace

Session::Session(QTcpSocket* socket, Dispatcher& dispatcher, const SessionLimits& limits,
                 QObject* parent)
    : QObject(parent), socket_(socket), dispatcher_(dispatcher), limits_(limits),
      peer_(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort())),
      reader_(limits.maxFrame) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &Session::readFrames);
    // The client may leave while a request runs; endIfIdle() then does nothing and deliver()
    // finishes the job.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        closing_ = true;
        endIfIdle();
    });
    helloTimer_.setSingleShot(true);
    connect(&helloTimer_, &QTimer::timeout, this, [this] {
        closeWith(Error(Error::Kind::Transport, QStringLiteral("No llegó el saludo a tiempo.")));
    });
    helloTimer_.start(helloTimeoutMs);
    abortTimer_.setSingleShot(true);
    connect(&abortTimer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    qInfo().noquote() << "Conexión desde" << peer_;
    readFrames(); // bytes that arrived with the handshake
}

// With a request running it only sets closing_; deliver() sees that after sending the answer and
// calls close().
void Session::finish() {
    if (!greeted_ || !busy_) {
        close();
        return;
    }
    closing_ = true;
}

void Session::readFrames() {
    // Read even when closing, so that late bytes are discarded instead of piling up in the
    // socket's buffer.
    const QByteArray bytes = socket_->readAll();
    if (closing_)
        return; // nothing more is read from a closing connection
    reader_.append(bytes);
    try {
        // One read may bring several messages, and handling one may close the session, hence the
        // check each time round.
        while (!closing_) {
            const std::optional<QCborMap> message = reader_.next();
            if (!message)
                return;
            handle(*message);
        }
    } catch (const Error& error) { // a frame too large or a malformed message
        closeWith(error);
    }
}

void Session::handle(const QCborMap& message) {
    if (!greeted_) {
        greet(message);
        return;
    }
    if (pending_.size() >= maxPending) {
        closeWith(
            Error(Error::Kind::Refused, QStringLiteral("Demasiadas solicitudes pendientes.")));
        return;
    }
    const protocol::Request request = protocol::decodeRequest(message);
    // The time starts on arrival, so waiting in the queue uses it up. A request asking for 90 s
    // under a 60 s limit gets 60 s.
    pending_.push_back({request, QDeadlineTimer(std::min(request.deadline, limits_.callTimeout))});
    runNext();
}

void Session::greet(const QCborMap& message) {
    const protocol::ClientHello hello = protocol::decodeClientHello(message);
    if (hello.version != protocol::protocolVersion) {
        closeWith(
            Error(Error::Kind::Transport,
                  QStringLiteral("Versión de protocolo %1 no admitida; el servidor usa la %2.")
                      .arg(hello.version)
                      .arg(protocol::protocolVersion)));
        return;
    }
    // An empty alias accepts whatever database is served; case does not matter.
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
    // Loops because a refused request never sets busy_, so the one behind it must be tried at
    // once.
    while (!busy_ && !pending_.empty()) {
        const Pending next = pending_.front();
        pending_.pop_front();
        const quint64 id = next.request.id;
        // Checked when its turn comes, not on arrival: a request sent right behind a sign-on is
        // judged by that sign-on's outcome.
        if (next.request.operation != protocol::Operation::SignOn && !identity_) {
            refuse(id, Error(Error::Kind::Auth, QStringLiteral("Debe iniciar sesión antes de usar "
                                                               "el servidor de aplicaciones.")));
            continue;
        }
        if (next.request.operation == protocol::Operation::SignOn)
            identity_.reset(); // a new sign-on replaces the session's user, or leaves none
        // Also keeps the session alive: endIfIdle() does not delete it while this is set, and the
        // dispatcher needs its receiver until deliver() runs.
        busy_ = true;
        dispatcher_.dispatch(next.request, identity_, next.deadline, this,
                             [this](const Outcome& outcome) { deliver(outcome); });
    }
}

void Session::deliver(const Outcome& outcome) {
    // Cleared first, since close() and runNext() both hold back while it is set.
    busy_ = false;
    send(outcome.frame);
    logRequest(peer_,
               outcome.signedOn ? outcome.signedOn->user
               : identity_      ? identity_->user
                                : QString(),
               outcome.summary);
    if (outcome.signedOn) {
        identity_ = outcome.signedOn;
        QStringList companies;
        for (const int company : std::as_const(identity_->companies))
            companies << QString::number(company);
        qInfo().noquote() << "Sesión iniciada desde" << peer_ << "por el usuario" << identity_->user
                          << "con las empresas" << companies.join(QLatin1Char(','));
    } else if (outcome.signOnRefused) {
        // The user code is not logged: a password typed into it would end up in the log.
        qInfo().noquote() << "Inicio de sesión rechazado desde" << peer_;
        if (++refusedSignOns_ >= maxRefusedSignOns) {
            closeWith(Error(Error::Kind::Auth,
                            QStringLiteral("Demasiados intentos fallidos de inicio de sesión.")));
            return;
        }
    }
    if (closing_)
        close();
    else
        runNext();
}

// An answer for a client that has already left is dropped.
void Session::send(const QByteArray& frame) {
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(frame);
}

void Session::refuse(quint64 id, const Error& error) {
    send(protocol::toFrame(protocol::encode(protocol::failed(id, error)), limits_.maxFrame));
}

void Session::closeWith(const Error& error) {
    qInfo().noquote() << "Conexión con" << peer_ << "cerrada:" << error.message();
    // Id 0 marks an error that answers no particular request.
    refuse(0, error);
    close();
}

// May run twice: with a request running it refuses the waiting ones and returns, and deliver()
// calls it again to disconnect.
void Session::close() {
    closing_ = true;
    helloTimer_.stop();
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
    // Waits for written data to go out, so the last replies still arrive; the timer cuts off a
    // client that does not read them.
    socket_->disconnectFromHost();
    if (!abortTimer_.isActive())
        abortTimer_.start(closeTimeoutMs);
}

// Called from every path that may be the last; ended_ makes sure that ended() is emitted once.
void Session::endIfIdle() {
    if (ended_ || busy_ || socket_->state() != QAbstractSocket::UnconnectedState)
        return;
    ended_ = true;
    qInfo().noquote() << "Conexión de" << peer_ << "terminada";
    emit ended();
    // Deferred, because this can run inside a signal of the session's own socket.
    deleteLater();
}

} // namespace appserver::daemon
