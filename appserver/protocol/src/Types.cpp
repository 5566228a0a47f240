/*
 * Turns the arguments and results of the operations into bytes and back. An encoder runs its
 * writing code through written, which collects the bytes; a decoder runs its reading code through
 * readWhole, which also insists that nothing is left over. Fields carry no names or tags of their
 * own, so each decoder must read them in exactly the order its encoder writes them. Fetched rows
 * are the exception to reading in one go: FetchedRowsReader keeps the reply and hands out its rows
 * in portions.
 */
#include "appserver/protocol/Types.h"

#include <appserver/RowCollector.h>
#include <appserver/protocol/Rows.h>
#include <appserver/protocol/Variants.h>

#include <limits>

namespace appserver::protocol {
namespace {

// Enumerations travel as these numbers, so that reordering them never changes the protocol.
template <typename Enum> struct Coded {
    Enum value;
    quint8 code;
};

constexpr Coded<ColumnType> columnTypes[] = {
    {ColumnType::FixedChar, 1}, {ColumnType::WideString, 2}, {ColumnType::SmallInt, 3},
    {ColumnType::Integer, 4},   {ColumnType::Float, 5},      {ColumnType::Currency, 6},
    {ColumnType::DateTime, 7},  {ColumnType::Blob, 8},
};

constexpr Coded<ChangeKind> changeKinds[] = {
    {ChangeKind::Insert, 1},
    {ChangeKind::Update, 2},
    {ChangeKind::Delete, 3},
};

// A value that is not in the table writes nothing, and the reader would then take the next field's
// first byte for the code. Every enumerator that can be sent therefore needs an entry.
template <typename Enum, std::size_t N>
void writeCode(Writer& out, const Coded<Enum> (&codes)[N], Enum value) {
    for (const auto& entry : codes)
        if (entry.value == value)
            out.byte(entry.code);
}

// The counterpart of writeCode, searching the same table by number. A number without an entry
// throws, with `what` naming the field in the message.
template <typename Enum, std::size_t N>
Enum readCode(Reader& in, const Coded<Enum> (&codes)[N], const char* what) {
    const quint8 code = in.byte();
    for (const auto& entry : codes)
        if (entry.code == code)
            return entry.value;
    throw ProtocolError(
        QStringLiteral("%1 desconocido: %2").arg(QString::fromUtf8(what)).arg(code));
}

int readInt(Reader& in, const char* what) {
    return int(
        in.integerWithin(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), what));
}

// Like readInt, but for quantities: a negative number is refused here, so callers need not check
// for one.
int readCount(Reader& in, const char* what) {
    return int(in.integerWithin(0, std::numeric_limits<int>::max(), what));
}

// Cursor 0 is what a plain ResultSet is sent with, so it cannot name a cursor to fetch from.
// readOpened reads its cursor without this check, because there 0 is a proper answer.
quint64 readCursor(Reader& in) {
    const quint64 cursor = in.unsignedInt();
    if (cursor == 0)
        throw ProtocolError(QStringLiteral("el cursor debe ser positivo"));
    return cursor;
}

// The bytes that `write` writes, and what `read` reads from exactly those bytes.
template <typename Write> QByteArray written(Write write) {
    QByteArray bytes;
    Writer out(bytes);
    write(out);
    return bytes;
}

template <typename Read> auto readWhole(QByteArrayView bytes, Read read) {
    Reader in(bytes);
    auto value = read(in);
    // Left-over bytes mean that the two sides disagree about the layout, even if every field could
    // be read, so the value is not returned.
    in.expectEnd();
    return value;
}

void writeParams(Writer& out, const Params& params) {
    out.unsignedInt(quint64(params.size()));
    for (const Param& param : params) {
        out.text(param.name);
        writeVariant(out, param.value);
    }
}

Params readParams(Reader& in) {
    Params params;
    // The count is never more than the bytes left, which keeps the reserve below in proportion to
    // the message received.
    const qsizetype count = in.count("los parámetros");
    params.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QString name = in.text();
        params.append({std::move(name), readVariant(in)});
    }
    return params;
}

// The columns have to come first: the collector is built from them, and readRows checks each cell
// against its column's type. The cursor follows the last row.
OpenedResult readOpened(Reader& in) {
    OpenedResult opened;
    opened.result.columns = readColumns(in);
    RowCollector rows(opened.result.columns);
    readRows(in, opened.result.columns, rows);
    opened.result.rows = rows.take();
    opened.cursor = in.unsignedInt();
    return opened;
}

// Both maps are written for every kind of change, empty or not, so that readChange can read the
// same three parts without looking at the kind.
void writeChange(Writer& out, const RowChange& change) {
    writeCode(out, changeKinds, change.kind);
    writeMap(out, change.original);
    writeMap(out, change.current);
}

RowChange readChange(Reader& in) {
    RowChange change;
    change.kind = readCode(in, changeKinds, "tipo de cambio");
    change.original = readMap(in);
    change.current = readMap(in);
    return change;
}

} // namespace

QByteArray encode(const Params& params) {
    return written([&](Writer& out) { writeParams(out, params); });
}

Params decodeParams(QByteArrayView bytes) {
    return readWhole(bytes, readParams);
}

void writeColumns(Writer& out, const QList<Column>& columns) {
    out.unsignedInt(quint64(columns.size()));
    for (const Column& column : columns) {
        out.text(column.name);
        writeCode(out, columnTypes, column.type);
        // Written as a signed number, so a negative size survives the trip; readInt only refuses
        // what does not fit an int.
        out.signedInt(column.size);
    }
}

QList<Column> readColumns(Reader& in) {
    QList<Column> columns;
    const qsizetype count = in.count("las columnas");
    columns.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        Column column;
        column.name = in.text();
        column.type = readCode(in, columnTypes, "tipo de columna");
        column.size = readInt(in, "el tamaño de una columna");
        columns.append(std::move(column));
    }
    return columns;
}

void writeOpenedResult(Writer& out, const ResultSet& result, quint64 cursor) {
    writeColumns(out, result.columns);
    writeRows(out, result.rows);
    out.unsignedInt(cursor);
}

// Uses the layout of an opened result with cursor 0, which is why decodeResultSet can read it with
// readOpened and drop the cursor.
QByteArray encode(const ResultSet& result) {
    return written([&](Writer& out) { writeOpenedResult(out, result, 0); });
}

ResultSet decodeResultSet(QByteArrayView bytes) {
    return readWhole(bytes, readOpened).result;
}

QByteArray encode(const OpenedResult& opened) {
    return written([&](Writer& out) { writeOpenedResult(out, opened.result, opened.cursor); });
}

OpenedResult decodeOpenedResult(QByteArrayView bytes) {
    return readWhole(bytes, readOpened);
}

QByteArray encode(const RowChange& change) {
    return written([&](Writer& out) { writeChange(out, change); });
}

RowChange decodeRowChange(QByteArrayView bytes) {
    return readWhole(bytes, readChange);
}

QByteArray encode(const SignOn& credentials) {
    return written([&](Writer& out) {
        out.text(credentials.user);
        out.text(credentials.password);
        out.signedInt(credentials.company);
    });
}

SignOn decodeSignOn(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        SignOn credentials;
        credentials.user = in.text();
        credentials.password = in.text();
        credentials.company = readInt(in, "la empresa");
        return credentials;
    });
}

QByteArray encode(const SessionInfo& session) {
    return written([&](Writer& out) {
        out.text(session.user);
        out.text(session.userType);
        out.signedInt(session.company);
    });
}

SessionInfo decodeSessionInfo(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        SessionInfo session;
        session.user = in.text();
        session.userType = in.text();
        session.company = readInt(in, "la empresa");
        return session;
    });
}

QByteArray encode(const OpenArguments& arguments) {
    return written([&](Writer& out) {
        out.text(arguments.serverName);
        out.text(arguments.provider);
        out.text(arguments.commandText);
        writeParams(out, arguments.params);
        // A negative number of first rows is sent as 0, because decodeOpenArguments refuses
        // negative counts: -1 arrives as 0 instead of failing the request.
        out.signedInt(std::max(arguments.firstRows, 0));
    });
}

OpenArguments decodeOpenArguments(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        OpenArguments arguments;
        arguments.serverName = in.text();
        arguments.provider = in.text();
        arguments.commandText = in.text();
        arguments.params = readParams(in);
        arguments.firstRows = readCount(in, "firstRows");
        return arguments;
    });
}

// The numbers are written as they are; the checks happen on arrival, where decodeCursorArguments
// refuses cursor 0 and a negative count.
QByteArray encode(const CursorArguments& arguments) {
    return written([&](Writer& out) {
        out.unsignedInt(arguments.cursor);
        out.signedInt(arguments.count);
    });
}

CursorArguments decodeCursorArguments(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        CursorArguments arguments;
        arguments.cursor = readCursor(in);
        arguments.count = readCount(in, "count");
        return arguments;
    });
}

// The bytes hold just the number of the request to stop, in the unsigned form in which request ids
// travel.
QByteArray encodeStopArguments(quint64 request) {
    return written([&](Writer& out) { out.unsignedInt(request); });
}

quint64 decodeStopArguments(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) { return in.unsignedInt(); });
}

// The columns are not sent along, so the receiver must pass the ones it got when the result was
// opened. The flag goes first so that it is known before any row is read.
QByteArray encode(const FetchedRows& fetched) {
    return written([&](Writer& out) {
        out.byte(fetched.more ? 1 : 0);
        writeRows(out, fetched.rows);
    });
}

// in_ is a view of the bytes that reply_ owns, so reply_ must be declared before in_ and stay
// unchanged while rows are being read.
FetchedRowsReader::FetchedRowsReader(QByteArray reply, QList<Column> columns)
    : reply_(std::move(reply)), columns_(std::move(columns)), in_(reply_) {
    more_ = in_.boolean();
    left_ = readRowCount(in_, columns_);
    // With no rows there may never be a call to readInto, so the check for left-over bytes is made
    // at once.
    if (left_ == 0)
        in_.expectEnd();
}

// Passes on at most `most` rows and returns how many it read, so the reply can be consumed in
// steps: with 5 rows left and `most` at 2, successive calls return 2, 2, 1 and then 0. A row that
// throws is not counted, though the sink may already have received some of its cells.
int FetchedRowsReader::readInto(RowSink& sink, int most) {
    int read = 0;
    for (; read < most && left_ > 0; ++read, --left_)
        readRow(in_, columns_, sink);
    // Only after the last row can left-over bytes be told from rows not read yet.
    if (left_ == 0)
        in_.expectEnd();
    return read;
}

// Reads everything in a single step by asking for as many rows as are left. The bytes are copied
// first, since the reader keeps its own reply.
FetchedRows decodeFetchedRows(QByteArrayView bytes, const QList<Column>& columns) {
    FetchedRowsReader reader(bytes.toByteArray(), columns);
    RowCollector rows(columns);
    reader.readInto(rows, reader.left());
    return {rows.take(), reader.more()};
}

QByteArray encode(const ApplyArguments& arguments) {
    return written([&](Writer& out) {
        out.text(arguments.serverName);
        out.text(arguments.provider);
        writeChange(out, arguments.change);
    });
}

ApplyArguments decodeApplyArguments(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        ApplyArguments arguments;
        arguments.serverName = in.text();
        arguments.provider = in.text();
        arguments.change = readChange(in);
        return arguments;
    });
}

QByteArray encode(const CallArguments& arguments) {
    return written([&](Writer& out) {
        out.text(arguments.serverName);
        out.text(arguments.method);
        writeList(out, arguments.args);
    });
}

CallArguments decodeCallArguments(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        CallArguments arguments;
        arguments.serverName = in.text();
        arguments.method = in.text();
        arguments.args = readList(in);
        return arguments;
    });
}

// The returned value comes first and the argument list after it; both carry their own tags or
// counts, so no description of the method is needed to read them.
QByteArray encode(const CallResult& result) {
    return written([&](Writer& out) {
        writeVariant(out, result.value);
        writeList(out, result.args);
    });
}

CallResult decodeCallResult(QByteArrayView bytes) {
    return readWhole(bytes, [](Reader& in) {
        CallResult result;
        result.value = readVariant(in);
        result.args = readList(in);
        return result;
    });
}

// The row travels as a map with its keys, unlike the rows of a result, so decodeRow needs no
// columns.
QByteArray encode(const QVariantMap& row) {
    return written([&](Writer& out) { writeMap(out, row); });
}

QVariantMap decodeRow(QByteArrayView bytes) {
    return readWhole(bytes, readMap);
}

} // namespace appserver::protocol
