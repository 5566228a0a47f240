#include "network/RequestHandler.h"

#include "network/IdleCursors.h"
#include "network/RequestMemory.h"

#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Rows.h>
#include <appserver/protocol/Types.h>

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>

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

Outcome answer(
    const protocol::Request& request, QDeadlineTimer deadline, qint64 maxFrame,
    const std::function<void(std::chrono::milliseconds left, Outcome&, QByteArray& result)>& work) {
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    outcome.summary.operation = request.operation;
    const auto failure = [&](const Error& error) {
        return protocol::toFrame(protocol::encode(protocol::failed(request.id, error)), maxFrame);
    };
    try {
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (left.count() <= 0)
            throw Error(Error::Kind::Timeout,
                        QStringLiteral("El plazo de la solicitud venció antes de atenderla."));
        outcome.frame = protocol::startFrame();
        protocol::beginResult(outcome.frame, request.id);
        work(left, outcome, outcome.frame);
        protocol::endFrame(outcome.frame, maxFrame);
    } catch (const protocol::FrameTooLarge& tooLarge) {
        outcome.frame = failure(Error(
            Error::Kind::Refused,
            QStringLiteral("La respuesta no cabe en un mensaje: %1").arg(tooLarge.message())));
        outcome.summary.failure = Error::Kind::Refused;
    } catch (const Error& error) {
        outcome.frame = failure(error);
        outcome.summary.failure = error.kind();
        if (error.kind() == Error::Kind::Database)
            outcome.summary.cause = error.message();
        outcome.signOnRefused =
            request.operation == Operation::SignOn && error.kind() == Error::Kind::Auth;
    } catch (const std::exception& error) {
        outcome.summary.failure = Error::Kind::Database;
        outcome.summary.cause = QStringLiteral("error interno: %1").arg(error.what());
        outcome.frame = failure(Error(
            Error::Kind::Database, QStringLiteral("Error interno del servidor de aplicaciones.")));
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
        request, deadline, maxFrame_,
        [&](std::chrono::milliseconds left, Outcome& outcome, QByteArray& result) {
            if (!identity)
                throw Error(Error::Kind::Auth,
                            QStringLiteral("Debe iniciar sesión antes de usar el "
                                           "servidor de aplicaciones."));
            run(request, {*identity, QDeadlineTimer(left), progress}, cursors, outcome, result);
        });
}

void RequestHandler::run(const protocol::Request& request, const RequestContext& context,
                         SessionCursors& cursors, Outcome& outcome, QByteArray& result) {
    switch (request.operation) {
    case Operation::SignOn: // signed on by the authenticator's workers
    case Operation::Stop:   // taken by the session
        return;
    case Operation::Open:
        open(request, context, cursors, outcome, result);
        return;
    case Operation::Fetch:
        fetch(request, cursors, outcome, result);
        return;
    case Operation::Release:
        cursors.release(protocol::decodeCursorArguments(request.arguments).cursor);
        return;
    case Operation::Apply: {
        const auto arguments = protocol::decodeApplyArguments(request.arguments);
        outcome.summary.target = arguments.provider;
        result.append(protocol::encode(
            server_->apply(context, arguments.serverName, arguments.provider, arguments.change)));
        return;
    }
    case Operation::Call: {
        auto arguments = protocol::decodeCallArguments(request.arguments);
        outcome.summary.target = arguments.method;
        const QVariant value =
            server_->call(context, arguments.serverName, arguments.method, arguments.args);
        result.append(protocol::encode(protocol::CallResult{value, arguments.args}));
        return;
    }
    }
}

void RequestHandler::open(const protocol::Request& request, const RequestContext& context,
                          SessionCursors& cursors, Outcome& outcome, QByteArray& result) {
    const auto arguments = protocol::decodeOpenArguments(request.arguments);
    outcome.summary.target = arguments.provider;
    protocol::Writer out(result);
    // With every place for a cursor taken, the result comes whole, as far as a frame holds it.
    std::shared_ptr<void> place = arguments.firstRows > 0 ? cursorLimit_->take() : nullptr;
    if (!place) {
        protocol::writeOpenedResult(out,
                                    server_->open(context, arguments.serverName, arguments.provider,
                                                  arguments.commandText, arguments.params),
                                    0);
        return;
    }
    BatchedResult opened =
        server_->openBatched(context, arguments.serverName, arguments.provider,
                             arguments.commandText, arguments.params, arguments.firstRows);
    const quint64 cursor = opened.rest
                               ? cursors.keep(idleCursors().watch(std::move(opened.rest),
                                                                  std::move(place), resultLimit_),
                                              arguments.provider)
                               : 0;
    protocol::writeOpenedResult(out, opened.first, cursor);
}

namespace {

// How many rows a fetch reads from its cursor at once: a few hundred, or more where the rows so
// far say that more fit in the room left and, as the result limit counts them (the row, a
// variant and a text's header for each cell, two bytes for each byte of its text at most), in
// half that limit; so that an engine that goes to its server for each batch goes seldom.
int batchSize(const protocol::RowWriter& rows, qint64 room, qint64 resultLimit) {
    constexpr qint64 fewest = 256;
    if (rows.cellsPerRow() == 0) // no row has come through the writer yet
        return int(fewest);
    const qint64 rowBytes = std::max<qint64>(rows.written() / rows.rows(), 1);
    const qint64 counted = 48 + 64 * (rows.cellsPerRow() + 1) + 2 * rowBytes;
    const qint64 fitting = std::min(resultLimit / (2 * counted),
                                    std::max<qint64>(room - rows.written(), 0) / rowBytes);
    return int(std::clamp<qint64>(fitting, fewest, std::numeric_limits<int>::max()));
}

} // namespace

// A fetch writes the rows as the cursor reads them straight into the reply, while they fit in
// half a frame, which leaves room for the reply around them; the client asks again for the
// rest. The rows read past that are kept, written, for the next fetch. A row alone is always
// taken: the result limit, which counts the memory of the rows read and is at most the frame
// size, has refused any row that a frame could not hold. A cursor that has given its last row,
// or failed, is given up.
void RequestHandler::fetch(const protocol::Request& request, SessionCursors& cursors,
                           Outcome& outcome, QByteArray& result) const {
    constexpr int maxFetchedRows = 8192;
    const auto arguments = protocol::decodeCursorArguments(request.arguments);
    SessionCursors::Cursor& cursor = cursors.at(arguments.cursor);
    outcome.summary.target = cursor.provider;
    const int wanted = std::min(arguments.count, maxFetchedRows);
    protocol::Writer out(result);
    const qsizetype moreAt = result.size(); // whether more rows follow, known at the end
    out.byte(0);
    const qint64 room = std::min(maxFrame_ / 2, resultLimit_);
    protocol::RowWriter rows(out, room, cursor.ahead);
    try {
        rows.takeFrom(cursor.ahead, wanted);
        while (!rows.full() && !cursor.read && rows.rows() < wanted) {
            const int asked = std::min(batchSize(rows, room, resultLimit_), wanted - rows.rows());
            cursor.read = cursor.rows->nextInto(asked, rows) < asked;
        }
    } catch (...) {
        cursors.release(arguments.cursor);
        throw;
    }
    rows.finish();
    const bool more = !cursor.read || !cursor.ahead.isEmpty();
    result[moreAt] = char(more ? 1 : 0);
    if (!more)
        cursors.release(arguments.cursor);
}

} // namespace appserver::daemon
