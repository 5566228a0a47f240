// Turns the result or error of one request into its reply frame; the handler of each worker
// runs providers and methods on the worker's own application server.
#pragma once

#include <appserver/BoundedAppServer.h>
#include <appserver/protocol/Messages.h>

#include <QDeadlineTimer>

#include <functional>
#include <memory>

namespace appserver::daemon {

struct Outcome {
    QByteArray frame;                    // the reply, ready to send
    std::optional<SessionInfo> signedOn; // set by a successful sign-on
    bool signOnRefused = false;
};

// Runs `work` with the time left before the deadline, or answers with Error(Timeout) without
// running it when the deadline has passed. Any error becomes the reply; a reply over the
// maximum frame size is replaced by an error.
Outcome answer(const protocol::Request& request, QDeadlineTimer deadline, qint64 maxFrame,
               const std::function<QCborValue(std::chrono::milliseconds left, Outcome&)>& work);

// Used by one worker at a time.
class RequestHandler {
public:
    RequestHandler(std::unique_ptr<BoundedAppServer> server,
                   std::chrono::milliseconds statementTimeout, qint64 maxFrame);

    // Opens, applies and calls; client statements may run only until the deadline.
    Outcome handle(const protocol::Request& request, QDeadlineTimer deadline);

private:
    QCborValue run(const protocol::Request& request);

    std::unique_ptr<BoundedAppServer> server_;
    std::chrono::milliseconds statementTimeout_;
    qint64 maxFrame_;
};

} // namespace appserver::daemon
