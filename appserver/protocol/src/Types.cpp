/*
 * Gives each interface type and each operation's arguments a CBOR form and reads it back.
 * Structures become maps with named fields, while parameters, columns and rows become arrays whose
 * positions carry the meaning. Composite types call the functions of their parts, and loose values
 * go through the variant and list functions. Decoders check what they read and throw ProtocolError
 * on a mismatch, but they look fields up by name and so ignore extra ones.
 */
#include "appserver/protocol/Types.h"

#include "Decoding.h"

#include <appserver/protocol/Variants.h>

#include <limits>

namespace appserver::protocol {
namespace {

using namespace decoding;

// Enumerations travel by name, so that reordering them never changes the protocol.
template <typename Enum> struct Named {
    Enum value;
    const char* name;
};

// These texts are what the peer compares, so renaming one breaks the exchange with a peer that has
// the old name, while moving an entry changes nothing.
constexpr Named<ColumnType> columnTypes[] = {
    {ColumnType::FixedChar, "FixedChar"}, {ColumnType::WideString, "WideString"},
    {ColumnType::SmallInt, "SmallInt"},   {ColumnType::Integer, "Integer"},
    {ColumnType::Float, "Float"},         {ColumnType::Currency, "Currency"},
    {ColumnType::DateTime, "DateTime"},   {ColumnType::Blob, "Blob"},
};

constexpr Named<ChangeKind> changeKinds[] = {
    {ChangeKind::Insert, "insert"},
    {ChangeKind::Update, "update"},
    {ChangeKind::Delete, "delete"},
};

// A value missing from the table gives a null string, which matches no entry, so valueOf on the
// other side refuses it. A new enumerator therefore needs its entry in the table.
template <typename Enum, std::size_t N> QString nameOf(const Named<Enum> (&names)[N], Enum value) {
    for (const auto& entry : names)
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    return {};
}

// The comparison is exact, including case: "Insert" is not accepted for "insert". `what` appears
// only in the error text.
template <typename Enum, std::size_t N>
Enum valueOf(const Named<Enum> (&names)[N], const QCborValue& value, const char* what) {
    const QString name = text(value, what);
    for (const auto& entry : names)
        if (name == QLatin1String(entry.name))
            return entry.value;
    throw ProtocolError(QStringLiteral("%1 desconocido: %2").arg(QString::fromUtf8(what), name));
}

// Narrows only after the range check. 3000000000 is refused here, where a plain cast would turn it
// into -1294967296.
int toInt(const QCborValue& value, const char* what) {
    const qint64 number = integer(value, what);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw ProtocolError(QStringLiteral("%1 está fuera de rango").arg(QString::fromUtf8(what)));
    return int(number);
}

int intField(const QCborMap& map, const char* key) {
    return toInt(field(map, key), key);
}

// Zero is refused because it stands for "no cursor" in OpenedResult. A positive qint64 always fits
// the unsigned type, so the cast loses nothing.
quint64 cursorField(const QCborMap& map) {
    const qint64 cursor = integerField(map, "cursor");
    if (cursor <= 0)
        throw ProtocolError(QStringLiteral("cursor debe ser positivo"));
    return quint64(cursor);
}

} // namespace

// Each parameter is a pair of name and value in an array, not an entry of a map, so their order
// and any repeated names survive the trip.
QCborValue encode(const Params& params) {
    QCborArray array;
    for (const Param& param : params)
        array.append(QCborArray{param.name, encodeVariant(param.value)});
    return array;
}

Params decodeParams(const QCborValue& value) {
    Params params;
    for (const QCborValue& element : array(value, "los parámetros")) {
        const QCborArray pair = array(element, "un parámetro");
        // Checked before the elements are read by position. The pair ["id", 7] becomes the
        // parameter id with the int 7.
        if (pair.size() != 2)
            throw ProtocolError(QStringLiteral("un parámetro debe tener nombre y valor"));
        params.append({text(pair.at(0), "el nombre de un parámetro"), decodeVariant(pair.at(1))});
    }
    return params;
}

namespace {

QCborArray encodeRows(const QList<Row>& rows) {
    QCborArray encoded;
    for (const Row& row : rows)
        encoded.append(encodeList(row));
    return encoded;
}

// Holds each row to the expected width, so code that indexes a row by column stays within it. One
// bad row throws away the whole batch, as nothing is returned.
QList<Row> decodeRows(const QCborValue& value, qsizetype columns) {
    QList<Row> rows;
    for (const QCborValue& element : array(value, "las filas")) {
        Row row = decodeList(element);
        if (row.size() != columns)
            throw ProtocolError(QStringLiteral("una fila no tiene tantos valores como columnas"));
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

// A column is the triple name, type name, size, and the rows are bare lists of values in column
// order, so column names are not repeated in each row.
QCborValue encode(const ResultSet& result) {
    QCborArray columns;
    for (const Column& column : result.columns)
        columns.append(QCborArray{column.name, nameOf(columnTypes, column.type), column.size});
    return QCborMap{{QStringLiteral("columns"), columns},
                    {QStringLiteral("rows"), encodeRows(result.rows)}};
}

ResultSet decodeResultSet(const QCborValue& value) {
    // The qualified name is needed because the local variable hides the function of the same name
    // from its own initialiser on.
    const QCborMap map = decoding::map(value, "un resultado");
    ResultSet result;
    for (const QCborValue& element : array(field(map, "columns"), "las columnas")) {
        const QCborArray column = array(element, "una columna");
        if (column.size() != 3)
            throw ProtocolError(QStringLiteral("una columna debe tener nombre, tipo y tamaño"));
        result.columns.append({text(column.at(0), "el nombre de una columna"),
                               valueOf(columnTypes, column.at(1), "tipo de columna"),
                               toInt(column.at(2), "el tamaño de una columna")});
    }
    // The columns have to be decoded first, since their number is the width that each row is
    // checked against. With three columns, a row of two values is refused.
    result.rows = decodeRows(field(map, "rows"), result.columns.size());
    return result;
}

QCborValue encode(const OpenedResult& opened) {
    // The cursor is added to the map of the plain result, so decodeResultSet can read the same
    // value and pass over the extra field.
    QCborMap map = encode(opened.result).toMap();
    if (opened.cursor != 0)
        map.insert(QStringLiteral("cursor"), qint64(opened.cursor));
    return map;
}

OpenedResult decodeOpenedResult(const QCborValue& value) {
    OpenedResult opened{decodeResultSet(value), 0};
    // decodeResultSet has already thrown if the value was not a map, so this conversion needs no
    // check of its own.
    const QCborMap map = value.toMap();
    // A missing field means that all rows have come and leaves the cursor at 0. A field that is
    // present must be positive, as the encoder never writes a zero.
    if (map.contains(QLatin1StringView("cursor")))
        opened.cursor = cursorField(map);
    return opened;
}

QCborValue encode(const CursorArguments& arguments) {
    return QCborMap{{QStringLiteral("cursor"), qint64(arguments.cursor)},
                    {QStringLiteral("count"), arguments.count}};
}

// The count is required even where it has no use, because the encoder always writes it; 0 is
// accepted and only a negative count is refused.
CursorArguments decodeCursorArguments(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "los argumentos de un cursor");
    const int count = intField(map, "count");
    if (count < 0)
        throw ProtocolError(QStringLiteral("count no puede ser negativo"));
    return {cursorField(map), count};
}

QCborValue encode(const FetchedRows& fetched) {
    return QCborMap{{QStringLiteral("rows"), encodeRows(fetched.rows)},
                    {QStringLiteral("more"), fetched.more}};
}

// This message carries no columns, so the caller passes the width known from the result that the
// cursor belongs to.
FetchedRows decodeFetchedRows(const QCborValue& value, qsizetype columns) {
    const QCborMap map = decoding::map(value, "las filas de un cursor");
    const QCborValue more = field(map, "more");
    // Without this check toBool would turn a value of another kind into false, and the caller
    // would take it for the end of the rows.
    if (!more.isBool())
        throw ProtocolError(QStringLiteral("more debe ser verdadero o falso"));
    return {decodeRows(field(map, "rows"), columns), more.toBool()};
}

// Both maps are written whatever the kind of change, empty ones included, so the decoder can
// demand both fields.
QCborValue encode(const RowChange& change) {
    return QCborMap{{QStringLiteral("kind"), nameOf(changeKinds, change.kind)},
                    {QStringLiteral("original"), encodeMap(change.original)},
                    {QStringLiteral("current"), encodeMap(change.current)}};
}

RowChange decodeRowChange(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "un cambio de fila");
    return {valueOf(changeKinds, field(map, "kind"), "tipo de cambio"),
            decodeMap(field(map, "original")), decodeMap(field(map, "current"))};
}

QCborValue encode(const SignOn& credentials) {
    return QCborMap{{QStringLiteral("user"), credentials.user},
                    {QStringLiteral("password"), credentials.password},
                    {QStringLiteral("company"), credentials.company}};
}

// The company number goes through intField, so one outside the range of int is refused and not cut
// down.
SignOn decodeSignOn(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "un inicio de sesión");
    return {textField(map, "user"), textField(map, "password"), intField(map, "company")};
}

QCborValue encode(const SessionInfo& session) {
    return QCborMap{{QStringLiteral("user"), session.user},
                    {QStringLiteral("userType"), session.userType},
                    {QStringLiteral("company"), session.company}};
}

SessionInfo decodeSessionInfo(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "una sesión");
    return {textField(map, "user"), textField(map, "userType"), intField(map, "company")};
}

QCborValue encode(const OpenArguments& arguments) {
    QCborMap map{{QStringLiteral("server"), arguments.serverName},
                 {QStringLiteral("provider"), arguments.provider},
                 {QStringLiteral("command"), arguments.commandText},
                 {QStringLiteral("params"), encode(arguments.params)}};
    // Zero and negative numbers are not written, and both arrive as 0, meaning no batches. A value
    // of 50 travels as it is.
    if (arguments.firstRows > 0)
        map.insert(QStringLiteral("firstRows"), arguments.firstRows);
    return map;
}

OpenArguments decodeOpenArguments(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "los argumentos de open");
    OpenArguments arguments{textField(map, "server"), textField(map, "provider"),
                            textField(map, "command"), decodeParams(field(map, "params")), 0};
    if (map.contains(QLatin1StringView("firstRows"))) {
        arguments.firstRows = intField(map, "firstRows");
        // The encoder writes only positive numbers, so a zero here is an error and not another way
        // to ask for the whole result.
        if (arguments.firstRows <= 0)
            throw ProtocolError(QStringLiteral("firstRows debe ser positivo"));
    }
    return arguments;
}

QCborValue encode(const ApplyArguments& arguments) {
    return QCborMap{{QStringLiteral("server"), arguments.serverName},
                    {QStringLiteral("provider"), arguments.provider},
                    {QStringLiteral("change"), encode(arguments.change)}};
}

// The change is nested under its own key and decoded by decodeRowChange, whose errors pass through
// unchanged.
ApplyArguments decodeApplyArguments(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "los argumentos de apply");
    return {textField(map, "server"), textField(map, "provider"),
            decodeRowChange(field(map, "change"))};
}

// The arguments travel as a list without names, so their positions are what ties them to the
// method's parameters.
QCborValue encode(const CallArguments& arguments) {
    return QCborMap{{QStringLiteral("server"), arguments.serverName},
                    {QStringLiteral("method"), arguments.method},
                    {QStringLiteral("args"), encodeList(arguments.args)}};
}

CallArguments decodeCallArguments(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "los argumentos de call");
    return {textField(map, "server"), textField(map, "method"), decodeList(field(map, "args"))};
}

QCborValue encode(const CallResult& result) {
    return QCborMap{{QStringLiteral("value"), encodeVariant(result.value)},
                    {QStringLiteral("args"), encodeList(result.args)}};
}

// Both fields are required: a call without a value still sends a null for it, and one without
// arguments sends an empty list.
CallResult decodeCallResult(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "el resultado de call");
    return {decodeVariant(field(map, "value")), decodeList(field(map, "args"))};
}

} // namespace appserver::protocol
