/*
 * Turns Qt's lenient CBOR accessors into strict ones: each function tests the kind first and
 * throws ProtocolError on a mismatch, since toMap, toInteger and the like would quietly return a
 * default value.
 */
#include "Decoding.h"

namespace appserver::protocol::decoding {
namespace {

// Builds the Spanish text for the kind checks: an "id" that arrives as text gives "id debe ser un
// entero".
[[noreturn]] void wrongKind(const char* what, const char* expected) {
    throw ProtocolError(
        QStringLiteral("%1 debe ser %2").arg(QString::fromUtf8(what), QString::fromUtf8(expected)));
}

} // namespace

QCborMap map(const QCborValue& value, const char* what) {
    if (!value.isMap())
        wrongKind(what, "un mapa");
    return value.toMap();
}

QCborArray array(const QCborValue& value, const char* what) {
    if (!value.isArray())
        wrongKind(what, "una lista");
    return value.toArray();
}

QString text(const QCborValue& value, const char* what) {
    if (!value.isString())
        wrongKind(what, "un texto");
    return value.toString();
}

// A floating-point number is refused even when it is whole, so 3.0 does not pass for 3.
qint64 integer(const QCborValue& value, const char* what) {
    if (!value.isInteger())
        wrongKind(what, "un entero");
    return value.toInteger();
}

// Only absence is an error here: a field that is present with a null value is returned as it is,
// and the caller checks its kind.
QCborValue field(const QCborMap& map, const char* key) {
    const auto it = map.constFind(QLatin1StringView(key));
    if (it == map.constEnd())
        throw ProtocolError(QStringLiteral("falta el campo %1").arg(QLatin1String(key)));
    return it.value();
}

} // namespace appserver::protocol::decoding
