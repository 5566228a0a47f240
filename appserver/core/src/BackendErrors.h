// The errors every back end reports in the same words, whatever engine refused the statement.
#pragma once

#include <appserver/AppServer.h>

#include <chrono>

namespace appserver::backendErrors {

// Anything but a read-only statement on a connection for client statements.
Error readOnlyOnly();
// A second statement after the first one.
Error oneStatementOnly();
// A text without any statement.
Error noStatement();
// A client statement cancelled after running for `timeout`.
Error timedOut(std::chrono::milliseconds timeout);
// A lock held by another session.
Error busy();
// A parameter value of a type no column can hold.
Error unusableParameter(const QString& name, const QVariant& value);
// Any other failure, with the engine's own message.
Error engine(const QString& message);

} // namespace appserver::backendErrors
