// Runs one request against the back end and turns its result or error into the reply frame.
#pragma once

#include "Authenticator.h"
#include "BackEnd.h"
#include "DaemonLog.h"

#include <appserver/protocol/Messages.h>

#include <QDeadlineTimer>

namespace appserver::daemon {

struct Outcome {
    QByteArray frame;                 // the reply, ready to send
    std::optional<Identity> signedOn; // set by a successful sign-on
    bool signOnRefused = false;
    RequestSummary summary; // for the log
};

// Used from one thread at a time: the back end's statement timeout is set for each call.
class RequestHandler {
public:
    RequestHandler(BackEnd& backEnd, std::chrono::milliseconds statementTimeout, qint64 maxFrame);

    // Answers with Error(Timeout) without running a request whose deadline has passed; client
    // statements may run only until the deadline. Every request but a sign-on runs for
    // `identity`, the session's as its sign-on fixed it, and is refused without one. A result
    // whose rows would take more than the maximum frame size is refused while it is collected;
    // a reply over that size is replaced by an error.
    Outcome handle(const protocol::Request& request, const std::optional<Identity>& identity,
                   QDeadlineTimer deadline);

private:
    QCborValue run(const protocol::Request& request, const std::optional<Identity>& identity,
                   Outcome& outcome);

    BackEnd& backEnd_;
    Authenticator authenticator_;
    std::chrono::milliseconds statementTimeout_;
    qint64 maxFrame_;
};

} // namespace appserver::daemon
