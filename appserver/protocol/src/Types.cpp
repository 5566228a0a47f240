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

template <typename Enum, std::size_t N> QString nameOf(const Named<Enum> (&names)[N], Enum value) {
    for (const auto& entry : names)
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    return {};
}

template <typename Enum, std::size_t N>
Enum valueOf(const Named<Enum> (&names)[N], const QCborValue& value, const char* what) {
    const QString name = text(value, what);
    for (const auto& entry : names)
        if (name == QLatin1String(entry.name))
            return entry.value;
    throw ProtocolError(QStringLiteral("%1 desconocido: %2").arg(QString::fromUtf8(what), name));
}

int toInt(const QCborValue& value, const char* what) {
    const qint64 number = integer(value, what);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw ProtocolError(QStringLiteral("%1 está fuera de rango").arg(QString::fromUtf8(what)));
    return int(number);
}

int intField(const QCborMap& map, const char* key) {
    return toInt(field(map, key), key);
}

} // namespace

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
        if (pair.size() != 2)
            throw ProtocolError(QStringLiteral("un parámetro debe tener nombre y valor"));
        params.append({text(pair.at(0), "el nombre de un parámetro"), decodeVariant(pair.at(1))});
    }
    return params;
}

QCborValue encode(const ResultSet& result) {
    QCborArray columns;
    for (const Column& column : result.columns)
        columns.append(QCborArray{column.name, nameOf(columnTypes, column.type), column.size});
    QCborArray rows;
    for (const Row& row : result.rows)
        rows.append(encodeList(row));
    return QCborMap{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
}

ResultSet decodeResultSet(const QCborValue& value) {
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
    for (const QCborValue& element : array(field(map, "rows"), "las filas")) {
        Row row = decodeList(element);
        if (row.size() != result.columns.size())
            throw ProtocolError(QStringLiteral("una fila no tiene tantos valores como columnas"));
        result.rows.append(std::move(row));
    }
    return result;
}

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
    return QCborMap{{QStringLiteral("server"), arguments.serverName},
                    {QStringLiteral("provider"), arguments.provider},
                    {QStringLiteral("command"), arguments.commandText},
                    {QStringLiteral("params"), encode(arguments.params)}};
}

OpenArguments decodeOpenArguments(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "los argumentos de open");
    return {textField(map, "server"), textField(map, "provider"), textField(map, "command"),
            decodeParams(field(map, "params"))};
}

QCborValue encode(const ApplyArguments& arguments) {
    return QCborMap{{QStringLiteral("server"), arguments.serverName},
                    {QStringLiteral("provider"), arguments.provider},
                    {QStringLiteral("change"), encode(arguments.change)}};
}

ApplyArguments decodeApplyArguments(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "los argumentos de apply");
    return {textField(map, "server"), textField(map, "provider"),
            decodeRowChange(field(map, "change"))};
}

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

CallResult decodeCallResult(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "el resultado de call");
    return {decodeVariant(field(map, "value")), decodeList(field(map, "args"))};
}

} // namespace appserver::protocol
