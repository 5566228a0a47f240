// The host runtime's exception types: every error that reaches the user is one of these.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

#include <exception>
#include <string>

namespace host {

// An error with a message for the user.
class QUENDAL_CORE_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// The silent error: ends the operation in progress without a message.
class QUENDAL_CORE_EXPORT EAbort : public Exception {
public:
    EAbort();
};

// A text that does not convert to the requested type.
class QUENDAL_CORE_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failure of a dataset, a field or the application server.
class QUENDAL_CORE_EXPORT EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The server refused a change because someone else changed or deleted the row after it was read.
class QUENDAL_CORE_EXPORT EConflictError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Raises EAbort.
[[noreturn]] QUENDAL_CORE_EXPORT void Abort();

} // namespace host
