// The CBOR form of the application-server interface's types and of each operation's arguments.
#pragma once

#include <appserver/AppServer.h>

#include <QCborValue>

namespace appserver::protocol {

struct OpenArguments {
    QString serverName;
    QString provider;
    QString commandText;
    Params params;
    // Above 0: the reply holds the first `firstRows` rows and a cursor for the rest.
    int firstRows = 0;
};

// The reply to an open: the result, or its first rows and the cursor that the rest are fetched
// with (0 once every row is there).
struct OpenedResult {
    ResultSet result;
    quint64 cursor = 0;
};

// A cursor of the session and, for a fetch, how many rows are wanted.
struct CursorArguments {
    quint64 cursor = 0;
    int count = 0;
};

// Rows fetched through a cursor, and whether it has more.
struct FetchedRows {
    QList<Row> rows;
    bool more = false;
};

struct ApplyArguments {
    QString serverName;
    QString provider;
    RowChange change;
};

struct CallArguments {
    QString serverName;
    QString method;
    QVariantList args;
};

// A late-bound call's result and its arguments as the method left them.
struct CallResult {
    QVariant value;
    QVariantList args;
};

// Every decoder throws ProtocolError for a value that its encoder cannot have produced.
QCborValue encode(const Params& params);
Params decodeParams(const QCborValue& value);

QCborValue encode(const ResultSet& result);
ResultSet decodeResultSet(const QCborValue& value);

QCborValue encode(const RowChange& change);
RowChange decodeRowChange(const QCborValue& value);

QCborValue encode(const SignOn& credentials);
SignOn decodeSignOn(const QCborValue& value);

QCborValue encode(const SessionInfo& session);
SessionInfo decodeSessionInfo(const QCborValue& value);

QCborValue encode(const OpenArguments& arguments);
OpenArguments decodeOpenArguments(const QCborValue& value);

QCborValue encode(const OpenedResult& opened);
OpenedResult decodeOpenedResult(const QCborValue& value);

QCborValue encode(const CursorArguments& arguments);
CursorArguments decodeCursorArguments(const QCborValue& value);

QCborValue encode(const FetchedRows& fetched);
// Every row must have `columns` values.
FetchedRows decodeFetchedRows(const QCborValue& value, qsizetype columns);

QCborValue encode(const ApplyArguments& arguments);
ApplyArguments decodeApplyArguments(const QCborValue& value);

QCborValue encode(const CallArguments& arguments);
CallArguments decodeCallArguments(const QCborValue& value);

QCborValue encode(const CallResult& result);
CallResult decodeCallResult(const QCborValue& value);

} // namespace appserver::protocol
