// Runs one request against the back end and turns its result or error into the reply frame.
#pragma once

#include "Authenticator.h"
#include "BackEnd.h"

#include <appserver/protocol/Messages.h>

#include <QDeadlineTimer>

namespace appserver::daemon {

struct Outcome {
    QByteArray frame;                    // the reply, ready to send
    std::optional<SessionInfo> signedOn; // set by a successful sign-on
    bool signOnRefused = false;
};

// Used from one thread at a time: the back end's statement timeout is set for each call.
class RequestHandler {
public:
    RequestHandler(BackEnd& backEnd, std::chrono::milliseconds statementTimeout, qint64 maxFrame);

    // Answers with Error(Timeout) without running a request whose deadline has passed; client
    // statements may run only until the deadline. A reply over the maximum frame size is
    // replaced by an error. The request runs for `caller`, the session's signed-on user.
    Outcome handle(const protocol::Request& request, QDeadlineTimer deadline, const Caller& caller);

private:
    QCborValue run(const protocol::Request& request, Outcome& outcome);

    BackEnd& backEnd_;
    Authenticator authenticator_;
    std::chrono::milliseconds statementTimeout_;
    qint64 maxFrame_;
};

} // namespace appserver::daemon
