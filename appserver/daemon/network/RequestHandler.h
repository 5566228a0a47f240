// Turns the result or error of one request into its reply frame; the handler of each worker
// runs providers and methods on the worker's own application server.
#pragma once

#include "network/CursorLimit.h"
#include "network/DaemonLog.h"
#include "network/SessionCursors.h"

#include <appserver/SessionServer.h>
#include <appserver/protocol/Messages.h>

#include <QDeadlineTimer>

#include <functional>
#include <memory>

namespace appserver::daemon {

struct Outcome {
    QByteArray frame;                 // the reply, ready to send
    std::optional<Identity> signedOn; // set by a successful sign-on
    bool signOnRefused = false;
    RequestSummary summary; // for the log
};

// Runs `work` with the time left before the deadline, or answers with Error(Timeout) without
// running it when the deadline has passed. `work` appends the result's bytes to the reply's
// frame. Any error becomes the reply; a reply over the maximum frame size is replaced by an
// error.
Outcome answer(
    const protocol::Request& request, QDeadlineTimer deadline, qint64 maxFrame,
    const std::function<void(std::chrono::milliseconds left, Outcome&, QByteArray& result)>& work);

// Used by one worker at a time.
class RequestHandler {
public:
    // `cursors` bounds the results that every handler together holds open for fetches; the
    // rows of one reply take `resultLimit` bytes at most, no more than a frame.
    RequestHandler(std::shared_ptr<SessionServer> server,
                   std::chrono::milliseconds statementTimeout, qint64 maxFrame, qint64 resultLimit,
                   std::shared_ptr<CursorLimit> cursors);

    // Opens, applies and calls for `identity`, the session's as its sign-on fixed it; refused
    // without one. Client statements may run only until the deadline, and a result whose rows
    // would take more than the maximum frame size is refused while it is collected. A result
    // opened in batches leaves its cursor with the session's `cursors`, which fetches read.
    // A request that may be stopped counts its progress into `progress`, and stops when it says.
    Outcome handle(const protocol::Request& request, const std::optional<Identity>& identity,
                   QDeadlineTimer deadline, SessionCursors& cursors,
                   CallProgress* progress = nullptr);

private:
    void run(const protocol::Request& request, const RequestContext& context,
             SessionCursors& cursors, Outcome& outcome, QByteArray& result);
    void open(const protocol::Request& request, const RequestContext& context,
              SessionCursors& cursors, Outcome& outcome, QByteArray& result);
    void fetch(const protocol::Request& request, SessionCursors& cursors, Outcome& outcome,
               QByteArray& result) const;

    std::shared_ptr<SessionServer> server_;
    qint64 maxFrame_;
    qint64 resultLimit_;
    std::shared_ptr<CursorLimit> cursorLimit_;
};

} // namespace appserver::daemon
