// The application-server interface that client connections talk to, in-process or remote.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <stdexcept>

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
    QList<int> companies; // the companies the user may use; kept by the server, not sent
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

class AppServer {
public:
    virtual ~AppServer() = default;

    virtual SessionInfo signOn(const SignOn& credentials) = 0;

    // Runs a provider's statement: the client's command text (empty for providers with a
    // statement of their own) with its parameters.
    virtual ResultSet open(const QString& serverName, const QString& provider,
                           const QString& commandText, const Params& params) = 0;

    // Applies one row change through a main-table provider and returns the row as stored.
    virtual QVariantMap apply(const QString& serverName, const QString& provider,
                              const RowChange& change) = 0;

    // Late-bound method call; arguments passed by reference are written back into `args`.
    virtual QVariant call(const QString& serverName, const QString& method, QVariantList& args) = 0;
};

} // namespace appserver
