#include "network/RequestHandler.h"

#include "network/IdleCursors.h"
#include "network/RequestMemory.h"

#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Types.h>
#include <appserver/protocol/Variants.h>

#include <QDebug>
#include <QElapsedTimer>

namespace appserver::daemon {

using protocol::Operation;

namespace {

// What SQLite may take for one request beyond what its thread held before: a few megabytes of
// cache and of values being computed.
constexpr qint64 requestMemoryBound = 8 * 1024 * 1024;

// The results kept open for every session of the daemon, which stop holding their transactions
// when left unread.
IdleCursors& idleCursors() {
    static IdleCursors cursors;
    return cursors;
}

} // namespace

Outcome answer(const protocol::Request& request, QDeadlineTimer deadline, qint64 maxFrame,
               const std::function<QCborValue(std::chrono::milliseconds left, Outcome&)>& work) {
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    outcome.summary.operation = request.operation;
    protocol::Reply reply{request.id, {}, std::nullopt};
    try {
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (left.count() <= 0)
            throw Error(Error::Kind::Timeout,
                        QStringLiteral("El plazo de la solicitud venció antes de atenderla."));
        reply.result = work(left, outcome);
    } catch (const Error& error) {
        reply = protocol::failed(request.id, error);
        outcome.summary.failure = error.kind();
        if (error.kind() == Error::Kind::Database)
            outcome.summary.cause = error.message();
        outcome.signOnRefused =
            request.operation == Operation::SignOn && error.kind() == Error::Kind::Auth;
    } catch (const std::exception& error) {
        outcome.summary.failure = Error::Kind::Database;
        outcome.summary.cause = QStringLiteral("error interno: %1").arg(error.what());
        reply = protocol::failed(
            request.id, Error(Error::Kind::Database,
                              QStringLiteral("Error interno del servidor de aplicaciones.")));
    }
    try {
        outcome.frame = protocol::toFrame(protocol::encode(reply), maxFrame);
    } catch (const protocol::FrameTooLarge& tooLarge) {
        outcome.frame = protocol::toFrame(
            protocol::encode(protocol::failed(
                request.id,
                Error(Error::Kind::Refused, QStringLiteral("La respuesta no cabe en un mensaje: %1")
                                                .arg(tooLarge.message())))),
            maxFrame);
        outcome.summary.failure = Error::Kind::Refused;
    }
    outcome.summary.duration = std::chrono::microseconds(clock.nsecsElapsed() / 1000);
    return outcome;
}

RequestHandler::RequestHandler(std::shared_ptr<SessionServer> server,
                               std::chrono::milliseconds statementTimeout, qint64 maxFrame,
                               qint64 resultLimit, std::shared_ptr<CursorLimit> cursors)
    : server_(std::move(server)), maxFrame_(maxFrame),
      resultLimit_(std::min(resultLimit, maxFrame)), cursorLimit_(std::move(cursors)) {
    server_->setStatementTimeout(statementTimeout);
    server_->setResultLimit(resultLimit_);
}

Outcome RequestHandler::handle(const protocol::Request& request,
                               const std::optional<Identity>& identity, QDeadlineTimer deadline,
                               SessionCursors& cursors, CallProgress* progress) {
    const requestMemory::Bound bound(requestMemoryBound);
    return answer(
        request, deadline, maxFrame_, [&](std::chrono::milliseconds left, Outcome& outcome) {
            if (!identity)
                throw Error(Error::Kind::Auth,
                            QStringLiteral("Debe iniciar sesión antes de usar el "
                                           "servidor de aplicaciones."));
            return run(request, {*identity, QDeadlineTimer(left), progress}, cursors, outcome);
        });
}

QCborValue RequestHandler::run(const protocol::Request& request, const RequestContext& context,
                               SessionCursors& cursors, Outcome& outcome) {
    switch (request.operation) {
    case Operation::SignOn: // signed on by the authenticator's workers
    case Operation::Stop:   // taken by the session
        break;
    case Operation::Open:
        return open(request, context, cursors, outcome);
    case Operation::Fetch:
        return fetch(request, cursors, outcome);
    case Operation::Release: {
        const auto arguments = protocol::decodeCursorArguments(request.arguments);
        cursors.release(arguments.cursor);
        return QCborValue(nullptr);
    }
    case Operation::Apply: {
        const auto arguments = protocol::decodeApplyArguments(request.arguments);
        outcome.summary.target = arguments.provider;
        return protocol::encodeMap(
            server_->apply(context, arguments.serverName, arguments.provider, arguments.change));
    }
    case Operation::Call: {
        auto arguments = protocol::decodeCallArguments(request.arguments);
        outcome.summary.target = arguments.method;
        const QVariant value =
            server_->call(context, arguments.serverName, arguments.method, arguments.args);
        return protocol::encode(protocol::CallResult{value, arguments.args});
    }
    }
    return {};
}

QCborValue RequestHandler::open(const protocol::Request& request, const RequestContext& context,
                                SessionCursors& cursors, Outcome& outcome) {
    const auto arguments = protocol::decodeOpenArguments(request.arguments);
    outcome.summary.target = arguments.provider;
    // With every place for a cursor taken, the result comes whole, as far as a frame holds it.
    std::shared_ptr<void> place = arguments.firstRows > 0 ? cursorLimit_->take() : nullptr;
    if (!place)
        return protocol::encode(server_->open(context, arguments.serverName, arguments.provider,
                                              arguments.commandText, arguments.params));
    BatchedResult opened =
        server_->openBatched(context, arguments.serverName, arguments.provider,
                             arguments.commandText, arguments.params, arguments.firstRows);
    protocol::OpenedResult reply{std::move(opened.first), 0};
    if (opened.rest)
        reply.cursor = cursors.keep(
            idleCursors().watch(std::move(opened.rest), std::move(place), resultLimit_),
            arguments.provider);
    return protocol::encode(reply);
}

// A fetch takes rows while their encoding fits in half a frame, which leaves room for the reply
// around them; the client asks again for the rest. The rows read past that wait for the next
// fetch. A row alone is always taken: the result limit, which counts the memory of the rows
// read and is at most the frame size, has refused any row that a frame could not hold. A cursor
// that has given its last row, or failed, is given up.
QCborValue RequestHandler::fetch(const protocol::Request& request, SessionCursors& cursors,
                                 Outcome& outcome) const {
    constexpr int maxFetchedRows = 8192;
    constexpr int readAtOnce = 256;
    const auto arguments = protocol::decodeCursorArguments(request.arguments);
    SessionCursors::Cursor& cursor = cursors.at(arguments.cursor);
    outcome.summary.target = cursor.provider;
    const int wanted = std::min(arguments.count, maxFetchedRows);
    const qint64 room = std::min(maxFrame_ / 2, resultLimit_);
    protocol::FetchedRows fetched;
    qint64 used = 0;
    try {
        while (fetched.rows.size() < wanted) {
            if (cursor.ahead.isEmpty() && !cursor.read) {
                cursor.ahead = cursor.rows->next(readAtOnce);
                cursor.read = cursor.ahead.size() < readAtOnce;
            }
            if (cursor.ahead.isEmpty())
                break;
            const qint64 size = protocol::encodedSizeBound(cursor.ahead.first());
            if (used + size > room && !fetched.rows.isEmpty())
                break;
            used += size;
            fetched.rows.append(cursor.ahead.takeFirst());
        }
    } catch (...) {
        cursors.release(arguments.cursor);
        throw;
    }
    fetched.more = !cursor.read || !cursor.ahead.isEmpty();
    if (!fetched.more)
        cursors.release(arguments.cursor);
    return protocol::encode(fetched);
}

} // namespace appserver::daemon
