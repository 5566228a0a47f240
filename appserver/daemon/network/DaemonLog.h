// The daemon's log: its levels and the one line it writes for each request.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/protocol/Messages.h>

#include <QLoggingCategory>

#include <chrono>
#include <optional>

namespace appserver::daemon {

// What the log says of a request: never a value, a statement's text or a password.
struct RequestSummary {
    protocol::Operation operation = protocol::Operation::SignOn;
    QString target; // the provider or the method, empty for a sign-on
    std::optional<Error::Kind> failure;
    QString cause; // a database error's, as the engine gave it; logged without what it quotes
    std::chrono::microseconds duration{0};
};

// The service's start and stop, shown at every level.
Q_DECLARE_LOGGING_CATEGORY(serviceLog)

// Shows messages of `level` and above: error, warning, info or debug; the service's start and
// stop always. Returns false for another word.
bool setLogLevel(const QString& level);

// Writes the request's line at info level, on standard error with the rest of the log:
// peer, user (- before a sign-on), operation, target, duration and outcome; a database error
// also at error level, with its cause. At debug level the line tells, besides, how long the
// request spent waiting, for its turn and for its reply to come back, apart from running.
void logRequest(const QString& peer, const QString& user, const RequestSummary& request,
                std::chrono::microseconds waited);

} // namespace appserver::daemon
