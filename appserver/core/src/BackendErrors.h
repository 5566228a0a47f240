// The errors every back end reports in the same words, whatever engine refused the statement.
#pragma once

#include <appserver/AppServer.h>

#include <chrono>

namespace appserver::backendErrors {

// Anything but a read-only statement on a connection for client statements.
Error readOnlyOnly();
// A statement that reads a table or view that client statements may not name, in this way.
Error unreadable(const QString& table);
// A statement that calls a function client statements may not call.
Error forbiddenFunction(const QString& function);
// A statement text longer than `limit` characters.
Error statementTooLong(qsizetype length, qsizetype limit);
// A statement with more than `limit` placeholders or parameter values.
Error tooManyPlaceholders(qsizetype limit);
// A result whose rows would take more than `limit` bytes.
Error resultTooLarge(qint64 limit);
// A statement that needs more memory than a request may take, or computes a value larger
// than one may be.
Error outOfMemory();
Error valueTooLarge();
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
