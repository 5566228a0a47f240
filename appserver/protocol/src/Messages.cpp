/*
 * Encodes and decodes the hellos, requests and replies that client and server exchange. Hellos and
 * failures are CBOR maps with a type field; requests and successful results are compact, a kind
 * byte followed by numbers and then the raw payload up to the end of the body. The first byte of a
 * reply tells which of the two forms it has. A malformed body throws ProtocolError, while a
 * failure received in place of the server's hello is thrown as the Error it describes.
 */
#include "appserver/protocol/Messages.h"

#include "Decoding.h"

#include <appserver/protocol/Wire.h>

#include <QCborStreamReader>

#include <algorithm>
#include <limits>
#include <utility>

namespace appserver::protocol {
namespace {

using namespace decoding;

const QString typeKey = QStringLiteral("type");

// The first byte of a message in the compact form; never the first byte of a CBOR map.
enum class Kind : quint8 { Request = 1, Result = 2 };

struct NamedKind {
    Error::Kind kind;
    const char* name;
};

// Searched by kind when a failure is encoded and by name when it is decoded. A new kind needs an
// entry here: without one, encode leaves out the kind field and decodeFailure refuses the message.
constexpr NamedKind errorKinds[] = {
    {Error::Kind::Refused, "refused"},     {Error::Kind::Conflict, "conflict"},
    {Error::Kind::Duplicate, "duplicate"}, {Error::Kind::NotFound, "notFound"},
    {Error::Kind::Database, "database"},   {Error::Kind::Transport, "transport"},
    {Error::Kind::Timeout, "timeout"},     {Error::Kind::Auth, "auth"},
};

// A request's flags, the byte after its deadline: whether the client may ask to stop it.
constexpr quint8 stoppableFlag = 1;

// Operations travel as these numbers.
constexpr std::pair<Operation, quint8> operations[] = {
    {Operation::SignOn, 1}, {Operation::Open, 2},    {Operation::Apply, 3}, {Operation::Call, 4},
    {Operation::Fetch, 5},  {Operation::Release, 6}, {Operation::Stop, 7},
};

QCborMap message(const char* type) {
    return QCborMap{{typeKey, QLatin1String(type)}};
}

// A body that must be exactly one CBOR map.
QCborMap cborMessage(QByteArrayView body) {
    // Read through a stream reader because its offset shows where the value ended; bytes after the
    // first complete value are refused below.
    QCborStreamReader reader(body.data(), body.size());
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        throw ProtocolError(reader.lastError().toString());
    if (reader.currentOffset() != body.size())
        throw ProtocolError(QStringLiteral("el mensaje tiene datos de más"));
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("el mensaje debe ser un mapa"));
    return value.toMap();
}

void expectType(const QCborMap& message, const char* type) {
    const QString found = textField(message, "type");
    if (found != QLatin1String(type))
        throw ProtocolError(
            QStringLiteral("se esperaba un mensaje %1 y llegó %2").arg(QLatin1String(type), found));
}

qint64 positiveField(const QCborMap& message, const char* key) {
    const qint64 value = integerField(message, key);
    if (value <= 0)
        throw ProtocolError(QStringLiteral("%1 debe ser positivo").arg(QLatin1String(key)));
    return value;
}

Failure decodeFailure(const QCborMap& message) {
    const QString name = textField(message, "kind");
    for (const NamedKind& entry : errorKinds)
        if (name == QLatin1String(entry.name))
            return {entry.kind, textField(message, "message")};
    throw ProtocolError(QStringLiteral("tipo de error desconocido: %1").arg(name));
}

// False for an empty body too, so callers may drop the first byte once this has returned true.
bool startsAs(QByteArrayView body, Kind kind) {
    return !body.isEmpty() && quint8(body.front()) == quint8(kind);
}

// Accepts 1 up to the largest qint64. The upper bound lets the number be turned into a signed one
// without changing its value, as the deadline's milliseconds and the id of an error reply need.
quint64 positive(Reader& in, const char* what) {
    const quint64 value = in.unsignedInt();
    if (value == 0 || value > quint64(std::numeric_limits<qint64>::max()))
        throw ProtocolError(QStringLiteral("%1 debe ser positivo").arg(QLatin1String(what)));
    return value;
}

} // namespace

QCborMap encode(const ClientHello& hello) {
    QCborMap result = message("hello");
    result.insert(QStringLiteral("version"), hello.version);
    result.insert(QStringLiteral("alias"), hello.alias);
    return result;
}

ClientHello decodeClientHello(QByteArrayView body) {
    const QCborMap message = cborMessage(body);
    expectType(message, "hello");
    return {integerField(message, "version"), textField(message, "alias")};
}

QCborMap encode(const ServerHello& hello) {
    QCborMap result = message("hello");
    result.insert(QStringLiteral("version"), hello.version);
    result.insert(QStringLiteral("maxFrame"), hello.maxFrame);
    return result;
}

ServerHello decodeServerHello(QByteArrayView body) {
    const QCborMap message = cborMessage(body);
    // A server that turns the client down answers with an error instead of a hello. Its kind and
    // message are kept, so the caller can tell a refusal from a broken message.
    if (textField(message, "type") == QLatin1String("error")) {
        const Failure failure = decodeFailure(message);
        throw Error(failure.kind, failure.message);
    }
    expectType(message, "hello");
    return {integerField(message, "version"), positiveField(message, "maxFrame")};
}

QByteArray encode(const Request& request) {
    QByteArray body;
    Writer out(body);
    out.byte(quint8(Kind::Request));
    out.unsignedInt(request.id);
    for (const auto& [operation, code] : operations)
        if (operation == request.operation)
            out.byte(code);
    // A negative deadline becomes 0, since the cast alone would turn it into an enormous one.
    // decodeRequest refuses 0, so only a deadline of at least one millisecond is accepted.
    out.unsignedInt(quint64(std::max<qint64>(request.deadline.count(), 0)));
    out.byte(request.stoppable ? stoppableFlag : 0);
    // The arguments carry no length of their own and run to the end of the body, so nothing may be
    // written after them.
    body.append(request.arguments);
    return body;
}

Request decodeRequest(QByteArrayView body) {
    if (!startsAs(body, Kind::Request))
        throw ProtocolError(QStringLiteral("se esperaba una solicitud"));
    Reader in(body.sliced(1));
    Request request;
    request.id = positive(in, "id");
    const quint8 code = in.byte();
    const auto known = std::find_if(std::begin(operations), std::end(operations),
                                    [code](const auto& entry) { return entry.second == code; });
    if (known == std::end(operations))
        throw ProtocolError(QStringLiteral("operación desconocida: %1").arg(code));
    request.operation = known->first;
    request.deadline = std::chrono::milliseconds(positive(in, "deadline"));
    const quint8 flags = in.byte();
    // Unknown bits are refused rather than ignored: flags of 3 leave 2 once stoppableFlag is
    // masked out, and the request is rejected.
    if ((flags & ~stoppableFlag) != 0)
        throw ProtocolError(QStringLiteral("marcas de solicitud desconocidas: %1").arg(flags));
    request.stoppable = (flags & stoppableFlag) != 0;
    // Copied, because body is only a view of bytes the request does not own.
    request.arguments = in.rest().toByteArray();
    return request;
}

// Writes only the prefix of a successful reply, so that the result can be appended to the same
// buffer without building it apart first.
void beginResult(QByteArray& frame, quint64 id) {
    Writer out(frame);
    out.byte(quint8(Kind::Result));
    out.unsignedInt(id);
}

QByteArray encode(const Reply& reply) {
    if (!reply.failure) {
        QByteArray body;
        beginResult(body, reply.id);
        body.append(reply.result);
        return body;
    }
    QCborMap result = message("error");
    // CBOR integers are inserted as signed numbers, hence the cast; decodeReply refuses a negative
    // id before casting it back.
    result.insert(QStringLiteral("id"), qint64(reply.id));
    for (const NamedKind& entry : errorKinds)
        if (entry.kind == reply.failure->kind)
            result.insert(QStringLiteral("kind"), QLatin1String(entry.name));
    result.insert(QStringLiteral("message"), reply.failure->message);
    return result.toCborValue().toCbor();
}

Reply decodeReply(QByteArrayView body) {
    if (startsAs(body, Kind::Result)) {
        Reader in(body.sliced(1));
        const quint64 id = in.unsignedInt();
        return {id, in.rest().toByteArray(), std::nullopt};
    }
    const QCborMap message = cborMessage(body);
    expectType(message, "error");
    const qint64 id = integerField(message, "id");
    if (id < 0)
        throw ProtocolError(QStringLiteral("id no puede ser negativo"));
    return {quint64(id), {}, decodeFailure(message)};
}

Reply failed(quint64 id, const Error& error) {
    return {id, {}, Failure{error.kind(), error.message()}};
}

} // namespace appserver::protocol
