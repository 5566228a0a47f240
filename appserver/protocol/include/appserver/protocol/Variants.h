// The CBOR form of the tagged values (QVariant) that travel between client and server.
#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QVariant>

namespace appserver::protocol {

// Encodes a value so that it decodes to the same kind: null, bool, qint16, int, qint64, uchar,
// float, double, QString, QByteArray, QDateTime (local, UTC or with an offset) and lists and
// string-keyed maps of these; a QStringList arrives as a list of texts. A value of any other
// type travels as its numeric value (the host's Currency, say); one without a numeric value
// is refused with Error(Refused).
QCborValue encodeVariant(const QVariant& value);
// Throws ProtocolError for anything encodeVariant cannot have produced.
QVariant decodeVariant(const QCborValue& value);

// At least as many bytes as encodeVariant and encodeList write for the value or the list.
qint64 encodedSizeBound(const QVariant& value);
qint64 encodedSizeBound(const QVariantList& values);

QCborArray encodeList(const QVariantList& values);
QVariantList decodeList(const QCborValue& value);

QCborMap encodeMap(const QVariantMap& values);
QVariantMap decodeMap(const QCborValue& value);

} // namespace appserver::protocol
