#include "appserver/protocol/Messages.h"

#include "Decoding.h"

#include <algorithm>
#include <utility>

namespace appserver::protocol {
namespace {

using namespace decoding;

const QString typeKey = QStringLiteral("type");

struct NamedKind {
    Error::Kind kind;
    const char* name;
};

constexpr NamedKind errorKinds[] = {
    {Error::Kind::Refused, "refused"},     {Error::Kind::Conflict, "conflict"},
    {Error::Kind::Duplicate, "duplicate"}, {Error::Kind::NotFound, "notFound"},
    {Error::Kind::Database, "database"},   {Error::Kind::Transport, "transport"},
    {Error::Kind::Timeout, "timeout"},     {Error::Kind::Auth, "auth"},
};

constexpr std::pair<Operation, const char*> operations[] = {
    {Operation::SignOn, "signOn"}, {Operation::Open, "open"},   {Operation::Apply, "apply"},
    {Operation::Call, "call"},     {Operation::Fetch, "fetch"}, {Operation::Release, "release"},
    {Operation::Stop, "stop"},
};

QCborMap message(const char* type) {
    return QCborMap{{typeKey, QLatin1String(type)}};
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

} // namespace

QCborMap encode(const ClientHello& hello) {
    QCborMap result = message("hello");
    result.insert(QStringLiteral("version"), hello.version);
    result.insert(QStringLiteral("alias"), hello.alias);
    return result;
}

ClientHello decodeClientHello(const QCborMap& message) {
    expectType(message, "hello");
    return {integerField(message, "version"), textField(message, "alias")};
}

QCborMap encode(const ServerHello& hello) {
    QCborMap result = message("hello");
    result.insert(QStringLiteral("version"), hello.version);
    result.insert(QStringLiteral("maxFrame"), hello.maxFrame);
    return result;
}

ServerHello decodeServerHello(const QCborMap& message) {
    if (textField(message, "type") == QLatin1String("error")) {
        const Failure failure = decodeFailure(message);
        throw Error(failure.kind, failure.message);
    }
    expectType(message, "hello");
    return {integerField(message, "version"), positiveField(message, "maxFrame")};
}

QCborMap encode(const Request& request) {
    QCborMap result = message("request");
    result.insert(QStringLiteral("id"), qint64(request.id));
    for (const auto& [operation, name] : operations)
        if (operation == request.operation)
            result.insert(QStringLiteral("operation"), QLatin1String(name));
    result.insert(QStringLiteral("deadline"), qint64(request.deadline.count()));
    result.insert(QStringLiteral("arguments"), request.arguments);
    if (request.stoppable)
        result.insert(QStringLiteral("stoppable"), true);
    return result;
}

Request decodeRequest(const QCborMap& message) {
    expectType(message, "request");
    Request request;
    request.id = quint64(positiveField(message, "id"));
    const QString operation = textField(message, "operation");
    const auto known =
        std::find_if(std::begin(operations), std::end(operations),
                     [&](const auto& entry) { return operation == QLatin1String(entry.second); });
    if (known == std::end(operations))
        throw ProtocolError(QStringLiteral("operación desconocida: %1").arg(operation));
    request.operation = known->first;
    request.deadline = std::chrono::milliseconds(positiveField(message, "deadline"));
    request.arguments = field(message, "arguments");
    request.stoppable = message.value(QStringLiteral("stoppable")).toBool();
    return request;
}

QCborMap encode(const Reply& reply) {
    QCborMap result = message(reply.failure ? "error" : "result");
    result.insert(QStringLiteral("id"), qint64(reply.id));
    if (reply.failure) {
        for (const NamedKind& entry : errorKinds)
            if (entry.kind == reply.failure->kind)
                result.insert(QStringLiteral("kind"), QLatin1String(entry.name));
        result.insert(QStringLiteral("message"), reply.failure->message);
    } else {
        result.insert(QStringLiteral("result"), reply.result);
    }
    return result;
}

Reply decodeReply(const QCborMap& message) {
    const QString type = textField(message, "type");
    const qint64 id = integerField(message, "id");
    if (id < 0)
        throw ProtocolError(QStringLiteral("id no puede ser negativo"));
    if (type == QLatin1String("error"))
        return {quint64(id), {}, decodeFailure(message)};
    expectType(message, "result");
    return {quint64(id), field(message, "result"), std::nullopt};
}

Reply failed(quint64 id, const Error& error) {
    return {id, {}, Failure{error.kind(), error.message()}};
}

} // namespace appserver::protocol
