// Checked access to the parts of a received CBOR message (a hello or an error); anything missing
// or of the wrong kind throws ProtocolError. `what` describes the part for the message (UTF-8);
// `key` is a field name.
#pragma once

#include <appserver/protocol/ProtocolError.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace appserver::protocol::decoding {

QCborMap map(const QCborValue& value, const char* what);
QCborArray array(const QCborValue& value, const char* what);
QString text(const QCborValue& value, const char* what);
qint64 integer(const QCborValue& value, const char* what);

// A field that must be present.
QCborValue field(const QCborMap& map, const char* key);
inline QString textField(const QCborMap& map, const char* key) {
    return text(field(map, key), key);
}
inline qint64 integerField(const QCborMap& map, const char* key) {
    return integer(field(map, key), key);
}

} // namespace appserver::protocol::decoding
