/*
 * Converts QVariant values to CBOR and back without losing their type. Kinds that CBOR has its own
 * form for travel plainly, and the others are wrapped in a private tag that decodeVariant hands to
 * decodeTagged. Lists and maps call back into the variant functions for each element, so nesting
 * works to any depth that the stack allows. The size bounds mirror the encoder's cases without
 * encoding, so a new kind there has to be weighed here too.
 */
#include "appserver/protocol/Variants.h"

#include "Decoding.h"

#include <appserver/WallClock.h>

#include <QDateTime>

#include <limits>

namespace appserver::protocol {
namespace {

// Private tags for the kinds that plain CBOR would merge with others.
enum class Tag : quint64 {
    // The later tags count up from this number, so a new tag belongs at the end; one inserted
    // between would renumber those after it and change what peers read.
    SmallInt = 0x51554E01, // qint16
    Byte,                  // uchar
    LongInt,               // qint64
    Float,                 // float
    LocalDateTime,         // wall-clock time: [Julian day, milliseconds of the day], or null
};

QCborValue tagged(Tag tag, const QCborValue& value) {
    return QCborValue(QCborTag(quint64(tag)), value);
}

QCborValue encodeDateTime(const QDateTime& value) {
    // An invalid date and time keeps its tag around the null, so it comes back as an invalid
    // QDateTime and not as an empty variant.
    if (!value.isValid())
        return tagged(Tag::LocalDateTime, QCborValue(nullptr));
    // A wall-clock time is sent as day and time without an offset, so a peer in another time zone
    // reads the same hour. 1 January 2000 at 12:30 becomes [2451545, 45000000].
    if (value.timeSpec() == Qt::LocalTime || wallclock::isWallClock(value))
        return tagged(Tag::LocalDateTime,
                      QCborArray{value.date().toJulianDay(), value.time().msecsSinceStartOfDay()});
    return QCborValue(value); // standard tag 0: the text carries its offset
}

QDateTime decodeLocalDateTime(const QCborValue& value) {
    if (value.isNull())
        return {};
    const QCborArray parts = decoding::array(value, "una fecha y hora");
    if (parts.size() != 2)
        throw ProtocolError(QStringLiteral("una fecha y hora debe tener dos partes"));
    const QDate date = QDate::fromJulianDay(decoding::integer(parts.at(0), "un día"));
    const qint64 milliseconds = decoding::integer(parts.at(1), "una hora");
    // A day has 86,400,000 milliseconds, so the last valid value is 86399999. The test also has to
    // come before the cast to int below.
    if (!date.isValid() || milliseconds < 0 || milliseconds >= 86'400'000)
        throw ProtocolError(QStringLiteral("fecha y hora fuera de rango"));
    return wallclock::at(date, QTime::fromMSecsSinceStartOfDay(int(milliseconds)));
}

qint64 integerWithin(const QCborValue& value, qint64 low, qint64 high) {
    const qint64 number = decoding::integer(value, "un valor entero");
    if (number < low || number > high)
        throw ProtocolError(QStringLiteral("el entero %1 está fuera de rango").arg(number));
    return number;
}

QVariant decodeTagged(const QCborValue& value) {
    const QCborValue inner = value.taggedValue();
    // Has no default, so a tag outside the enumeration leaves the switch and reaches the throw at
    // the end.
    switch (Tag(quint64(value.tag()))) {
    case Tag::SmallInt:
        return QVariant::fromValue(qint16(integerWithin(inner, -32768, 32767)));
    case Tag::Byte:
        return QVariant::fromValue(uchar(integerWithin(inner, 0, 255)));
    case Tag::LongInt:
        return QVariant::fromValue(qlonglong(decoding::integer(inner, "un entero largo")));
    case Tag::Float:
        if (!inner.isDouble())
            throw ProtocolError(QStringLiteral("un valor de precisión simple debe ser un número"));
        // Every float fits a double exactly, so widening it for the trip and narrowing it here
        // gives back the same number.
        return QVariant::fromValue(float(inner.toDouble()));
    case Tag::LocalDateTime:
        return decodeLocalDateTime(inner);
    }
    throw ProtocolError(QStringLiteral("etiqueta CBOR %1 desconocida").arg(quint64(value.tag())));
}

} // namespace

// Chooses the form by the exact stored type. A qint16, a uchar or a qint64 needs its tag even for
// a small number, because a plain 5 would come back as an int.
QCborValue encodeVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QCborValue(nullptr);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Short:
        return tagged(Tag::SmallInt, value.toInt());
    case QMetaType::UChar:
        return tagged(Tag::Byte, value.toInt());
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::LongLong:
        return tagged(Tag::LongInt, value.toLongLong());
    case QMetaType::Float:
        return tagged(Tag::Float, double(value.toFloat()));
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QDateTime:
        return encodeDateTime(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return encodeList(value.toList());
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap());
    default:
        break;
    }
    bool ok = false;
    // `ok` turns true only through a successful conversion, so a type that cannot convert and one
    // whose conversion fails end in the same refusal. An unsigned int of 7 takes this path and
    // arrives as the double 7.0.
    const double number = value.canConvert<double>() ? value.toDouble(&ok) : 0.0;
    if (!ok)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("Un valor de tipo %1 no se puede enviar al servidor de "
                                   "aplicaciones.")
                        .arg(QString::fromLatin1(value.typeName())));
    return number;
}

QVariant decodeVariant(const QCborValue& value) {
    switch (value.type()) {
    case QCborValue::Null:
        return {};
    case QCborValue::False:
    case QCborValue::True:
        return value.toBool();
    case QCborValue::Integer: {
        const qint64 number = value.toInteger();
        // Untagged integers come back as int where they fit; 3000000000 does not and becomes a
        // qint64, so no digits are lost.
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return QVariant::fromValue(qlonglong(number));
    }
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return value.toString();
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::Array:
        return decodeList(value);
    case QCborValue::Map:
        return decodeMap(value);
    case QCborValue::DateTime:
        return value.toDateTime();
    case QCborValue::Tag:
        return decodeTagged(value);
    // Undefined and the remaining CBOR kinds end here, since encodeVariant produces none of them.
    default:
        throw ProtocolError(QStringLiteral("valor CBOR de tipo %1 no admitido").arg(value.type()));
    }
}

qint64 encodedSizeBound(const QVariant& value) {
    constexpr qint64 head = 9; // the longest head of a CBOR item, as of a tag
    switch (value.typeId()) {
    case QMetaType::QString:
        // One UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for
        // its two units. "año" is bounded by 9 + 9 = 18 bytes and really takes 5.
        return head + 3 * qint64(value.toString().size()); // UTF-8 of UTF-16
    case QMetaType::QByteArray:
        return head + value.toByteArray().size();
    case QMetaType::QDateTime:
        return 64; // a tagged pair of integers, or a tagged text with its offset
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return encodedSizeBound(value.toList());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        qint64 size = head;
        for (auto it = map.begin(); it != map.end(); ++it)
            size += encodedSizeBound(it.key()) + encodedSizeBound(it.value());
        return size;
    }
    default:
        return 2 * head; // a tag and a number at most
    }
}

// Starts with the head of the array itself. The list [1, 2] is bounded by 9 + 18 + 18 = 45 bytes,
// though its encoding takes 3.
qint64 encodedSizeBound(const QVariantList& values) {
    qint64 size = 9;
    for (const QVariant& value : values)
        size += encodedSizeBound(value);
    return size;
}

// One element that cannot be encoded makes the whole list throw, so no list is sent with gaps.
QCborArray encodeList(const QVariantList& values) {
    QCborArray array;
    for (const QVariant& value : values)
        array.append(encodeVariant(value));
    return array;
}

QVariantList decodeList(const QCborValue& value) {
    const QCborArray array = decoding::array(value, "una lista de valores");
    QVariantList values;
    values.reserve(array.size());
    for (const QCborValue& element : array)
        values.append(decodeVariant(element));
    return values;
}

QCborMap encodeMap(const QVariantMap& values) {
    QCborMap map;
    for (auto it = values.begin(); it != values.end(); ++it)
        map.insert(it.key(), encodeVariant(it.value()));
    return map;
}

// CBOR allows keys of any kind, so each is checked to be text before use. If a key is repeated,
// the later value replaces the earlier one.
QVariantMap decodeMap(const QCborValue& value) {
    const QCborMap map = decoding::map(value, "un mapa de valores");
    QVariantMap values;
    for (auto it = map.begin(); it != map.end(); ++it)
        values.insert(decoding::text(it.key(), "una clave"), decodeVariant(it.value()));
    return values;
}

} // namespace appserver::protocol
