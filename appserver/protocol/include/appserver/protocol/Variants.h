// The compact form of the tagged values (QVariant) that travel between client and server.
#pragma once

#include <appserver/protocol/Wire.h>

#include <QVariant>

namespace appserver::protocol {

// Writes a value so that it reads back as the same kind: null, bool, qint16, int, qint64, uchar,
// float, double, QString, QByteArray, QDateTime (local, UTC or with an offset) and lists and
// string-keyed maps of these; a QStringList arrives as a list of texts. A value of any other
// type travels as its numeric value (the host's Currency, say); one without a numeric value
// is refused with Error(Refused).
void writeVariant(Writer& out, const QVariant& value);
// Throws ProtocolError for anything writeVariant cannot have written.
QVariant readVariant(Reader& in);

void writeList(Writer& out, const QVariantList& values);
QVariantList readList(Reader& in);

void writeMap(Writer& out, const QVariantMap& values);
QVariantMap readMap(Reader& in);

// At least as many bytes as writeVariant and writeList write for the value or the list.
qint64 encodedSizeBound(const QVariant& value);
qint64 encodedSizeBound(const QVariantList& values);

// The value's bytes alone, and the value read from exactly those bytes.
QByteArray encodeVariant(const QVariant& value);
QVariant decodeVariant(QByteArrayView bytes);

} // namespace appserver::protocol
