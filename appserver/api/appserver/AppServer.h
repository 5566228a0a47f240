// The application-server interface that client connections talk to, in-process or remote.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace appserver {

// Declared kind of a result column; the client builds its fields from it.
enum class ColumnType {
    FixedChar,  // fixed-length single-byte text; travels without trailing blanks
    WideString, // variable-length text
    SmallInt,   // 16-bit signed integer
    Integer,    // 32-bit signed integer
    Float,      // double precision
    Currency,   // fixed-point money value
    DateTime,
    Blob, // binary, images included
};

struct Column {
    QString name; // always upper case
    ColumnType type = ColumnType::WideString;
    int size = 0; // characters for text columns, 0 otherwise
};

// A statement parameter: the name without its colon, and a typed value (null for SQL NULL).
struct Param {
    QString name;
    QVariant value;
};
using Params = QList<Param>;

using Row = QVariantList;

struct ResultSet {
    QList<Column> columns;
    QList<Row> rows;
};

// Takes the rows of a result cell by cell, in column order, each value in the form the engine
// read it in, so that a client can store it without a variant for each. Every call but
// `value` stands for the client value of the column's type that it names: a whole number for
// SmallInt and Integer, a double for Float and Currency, text from UTF-8 for the text types, a
// local date and time (the day's Julian number, milliseconds since midnight) for DateTime.
// `value` carries any other value as the client receives it.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void null() = 0;
    virtual void integer(qint64 value) = 0;
    virtual void real(double value) = 0;
    virtual void text(QByteArrayView utf8) = 0;
    virtual void dateTime(qint64 julianDay, int msecsOfDay) = 0;
    virtual void value(const QVariant& value) = 0;
    virtual void endRow() = 0;
};

// Hands rows of client values to a sink.
inline void deliver(const QList<Row>& rows, RowSink& sink) {
    for (const Row& row : rows) {
        for (const QVariant& cell : row)
            cell.isNull() ? sink.null() : sink.value(cell);
        sink.endRow();
    }
}

// The rows of a result that the server has not handed over yet, read in batches. Dropping it
// discards them.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // Up to `count` further rows, in order; none once the result is complete. Throws Error.
    virtual QList<Row> next(int count) = 0;
    // The same rows into a sink; returns how many.
    virtual int nextInto(int count, RowSink& sink) {
        const QList<Row> rows = next(count);
        deliver(rows, sink);
        return int(rows.size());
    }
};

// A result opened in batches: the columns and the first rows, and the rest still to be read
// (null when `first` holds every row).
struct BatchedResult {
    ResultSet first;
    std::unique_ptr<RowCursor> rest;
};

enum class ChangeKind { Insert, Update, Delete };

// One row change resolved by a main-table provider. Keys are column names in upper case.
// `original` holds the values as the client read them (empty for an insert), `current` the
// values to store (empty for a delete).
struct RowChange {
    ChangeKind kind = ChangeKind::Insert;
    QVariantMap original;
    QVariantMap current;
};

// Who is signed on: filled by signOn and carried with every later call.
struct SignOn {
    QString user;
    QString password; // never logged
    int company = 0;
};

struct SessionInfo {
    QString user;
    QString userType;
    int company = 0;
};

// An error the server reports to its client; the text is meant for the user.
class __attribute__((visibility("default"))) Error : public std::runtime_error {
public:
    enum class Kind {
        Refused,   // statement or request not allowed
        Conflict,  // the row changed or disappeared since it was read
        Duplicate, // a unique key would be broken
        NotFound,  // unknown server object, provider or method
        Database,  // any other engine failure
        Transport, // the server could not be reached or answered badly
        Timeout,
        Auth,
    };
    Error(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    Kind kind() const noexcept { return kind_; }
    const QString& message() const noexcept { return message_; }

private:
    Kind kind_;
    QString message_;
};

// A request of a batch: a read as openBatched makes it, a late-bound method call, or a row
// change as apply makes it.
struct OpenRequest {
    QString serverName;
    QString provider;
    QString commandText;
    Params params;
    int firstRows = 1;
};
struct CallRequest {
    QString serverName;
    QString method;
    QVariantList args;
};
struct ApplyRequest {
    QString serverName;
    QString provider;
    RowChange change;
};
using BatchRequest = std::variant<OpenRequest, CallRequest, ApplyRequest>;

// The answer to a request of a batch: the result opened, the value and the arguments of a
// call, or the row as stored; or the error the server gave for that request alone.
struct BatchAnswer {
    BatchedResult opened;
    QVariant value;
    QVariantList args;
    QVariantMap stored;
    std::optional<Error> error;
};

// A long call's progress, as the server counts it, and its caller's wish that it stop. Once the
// server sees `stop`, it stops, keeps nothing of the call and fails it with Error(Refused).
struct CallProgress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0}; // 0 while not known
    std::atomic<bool> stop{false};
};

class AppServer {
public:
    virtual ~AppServer() = default;

    virtual SessionInfo signOn(const SignOn& credentials) = 0;

    // Runs a provider's statement: the client's command text (empty for providers with a
    // statement of their own) with its parameters.
    virtual ResultSet open(const QString& serverName, const QString& provider,
                           const QString& commandText, const Params& params) = 0;

    // The same result, returned once its first `firstRows` rows are read, with a cursor for the
    // others. A server that cannot hold a result open returns every row at once.
    virtual BatchedResult openBatched(const QString& serverName, const QString& provider,
                                      const QString& commandText, const Params& params,
                                      int firstRows) {
        (void)firstRows;
        return {open(serverName, provider, commandText, params), nullptr};
    }

    // Applies one row change through a main-table provider and returns the row as stored.
    virtual QVariantMap apply(const QString& serverName, const QString& provider,
                              const RowChange& change) = 0;

    // Late-bound method call; arguments passed by reference are written back into `args`.
    virtual QVariant call(const QString& serverName, const QString& method, QVariantList& args) = 0;

    // Whether batch() sends its requests together, so that gathering them saves round trips:
    // a remote server's does; in the same process a batch costs what its requests cost one by
    // one, and gathering them costs more.
    virtual bool sendsBatchesTogether() const { return false; }

    // Runs the requests in order, as one call each would, and answers each; a request that
    // fails does not stop the others. A remote server sends them together, so that the batch
    // costs one round trip; a connection lost meanwhile throws Error(Transport).
    virtual std::vector<BatchAnswer> batch(const std::vector<BatchRequest>& requests) {
        std::vector<BatchAnswer> answers(requests.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            BatchAnswer& answer = answers[i];
            try {
                if (const auto* read = std::get_if<OpenRequest>(&requests[i])) {
                    answer.opened = openBatched(read->serverName, read->provider, read->commandText,
                                                read->params, read->firstRows);
                } else if (const auto* change = std::get_if<ApplyRequest>(&requests[i])) {
                    answer.stored = apply(change->serverName, change->provider, change->change);
                } else {
                    const auto& method = std::get<CallRequest>(requests[i]);
                    answer.args = method.args;
                    answer.value = call(method.serverName, method.method, answer.args);
                }
            } catch (const Error& error) {
                answer.error = error;
            }
        }
        return answers;
    }

    // The same call, counting its progress into `progress` and stopping when asked. While it
    // runs, `waiting` is called now and then on the calling thread, to show the progress and
    // take the wish to stop. A server that cannot do so makes the call as call() does and
    // never calls `waiting`.
    virtual QVariant call(const QString& serverName, const QString& method, QVariantList& args,
                          CallProgress& progress, const std::function<void()>& waiting) {
        (void)progress;
        (void)waiting;
        return call(serverName, method, args);
    }
};

} // namespace appserver
