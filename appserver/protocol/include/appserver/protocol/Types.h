// The compact form of the application-server interface's types and of each operation's
// arguments and results.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/protocol/Wire.h>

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

// Each encode returns the bytes of the value; each decoder reads exactly such bytes and throws
// ProtocolError for any that its encoder cannot have written. The write and read forms add to
// and take from a larger message.
QByteArray encode(const Params& params);
Params decodeParams(QByteArrayView bytes);

void writeColumns(Writer& out, const QList<Column>& columns);
QList<Column> readColumns(Reader& in);

// An open's reply is the columns, the rows and the cursor; a result opened whole has cursor 0.
QByteArray encode(const ResultSet& result);
ResultSet decodeResultSet(QByteArrayView bytes);
QByteArray encode(const OpenedResult& opened);
void writeOpenedResult(Writer& out, const ResultSet& result, quint64 cursor);
OpenedResult decodeOpenedResult(QByteArrayView bytes);

QByteArray encode(const RowChange& change);
RowChange decodeRowChange(QByteArrayView bytes);

QByteArray encode(const SignOn& credentials);
SignOn decodeSignOn(QByteArrayView bytes);

QByteArray encode(const SessionInfo& session);
SessionInfo decodeSessionInfo(QByteArrayView bytes);

QByteArray encode(const OpenArguments& arguments);
OpenArguments decodeOpenArguments(QByteArrayView bytes);

QByteArray encode(const CursorArguments& arguments);
CursorArguments decodeCursorArguments(QByteArrayView bytes);

// A stop names the id of the request to stop.
QByteArray encodeStopArguments(quint64 request);
quint64 decodeStopArguments(QByteArrayView bytes);

// A fetch's reply is whether more rows follow, then the rows.
QByteArray encode(const FetchedRows& fetched);
// Every row must have `columns` values.
FetchedRows decodeFetchedRows(QByteArrayView bytes, const QList<Column>& columns);

// The rows of a fetch's reply, read into a sink as many at a time as wanted.
class FetchedRowsReader {
public:
    // Reads whether more rows follow and how many the reply holds; throws ProtocolError.
    FetchedRowsReader(QByteArray reply, QList<Column> columns);
    FetchedRowsReader(const FetchedRowsReader&) = delete;
    FetchedRowsReader& operator=(const FetchedRowsReader&) = delete;

    bool more() const { return more_; }
    int left() const { return int(left_); }
    // Up to `most` rows into `sink`; returns how many. Throws ProtocolError for a row that its
    // encoder cannot have written.
    int readInto(RowSink& sink, int most);

private:
    QByteArray reply_;
    QList<Column> columns_;
    Reader in_;
    bool more_ = false;
    quint32 left_ = 0;
};

QByteArray encode(const ApplyArguments& arguments);
ApplyArguments decodeApplyArguments(QByteArrayView bytes);

QByteArray encode(const CallArguments& arguments);
CallArguments decodeCallArguments(QByteArrayView bytes);

QByteArray encode(const CallResult& result);
CallResult decodeCallResult(QByteArrayView bytes);

// An apply's reply: the row as stored.
QByteArray encode(const QVariantMap& row);
QVariantMap decodeRow(QByteArrayView bytes);

} // namespace appserver::protocol
