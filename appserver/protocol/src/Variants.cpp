/*
 * Turns QVariant values into tagged bytes and back. A value is one tag byte followed by its
 * payload, and lists and maps hold further tagged values, so writeVariant recurses through
 * writeList and writeMap just as readValue does through readListAt and readMapAt. The readers
 * carry a depth that bounds this recursion. Each tag written here needs its case in readValue,
 * with the payload fields in the same order. encodedSizeBound estimates the size from above
 * without encoding, so it has to follow changes to the format.
 */
#include "appserver/protocol/Variants.h"

#include "ValueTags.h"

#include <appserver/WallClock.h>

#include <QDateTime>

#include <limits>

namespace appserver::protocol {
namespace {

// Deeper lists of lists than any caller builds; a hostile message cannot exhaust the stack.
constexpr int maxDepth = 32;

void tag(Writer& out, ValueTag value) {
    out.byte(quint8(value));
}

// An invalid QDateTime keeps its type through a tag of its own instead of becoming Null. The
// wall-clock test comes before the UTC one, so a value that isWallClock accepts goes as date and
// time of day whatever its time spec.
void writeDateTime(Writer& out, const QDateTime& value) {
    if (!value.isValid()) {
        tag(out, ValueTag::NoDateTime);
    } else if (value.timeSpec() == Qt::LocalTime || wallclock::isWallClock(value)) {
        tag(out, ValueTag::LocalDateTime);
        // No offset is sent: 08:30 travels as the Julian day and 30,600,000 milliseconds, so what
        // is kept is the clock reading, not the instant.
        out.signedInt(value.date().toJulianDay());
        out.unsignedInt(quint64(value.time().msecsSinceStartOfDay()));
    } else if (value.timeSpec() == Qt::UTC) {
        tag(out, ValueTag::UtcDateTime);
        out.signedInt(value.toMSecsSinceEpoch());
    } else {
        // A named time zone that is not a wall clock also ends here; its instant and its offset at
        // that instant survive, the zone's name does not.
        tag(out, ValueTag::OffsetDateTime);
        out.signedInt(value.toMSecsSinceEpoch());
        out.signedInt(value.offsetFromUtc());
    }
}

QDateTime readLocalDateTime(Reader& in) {
    const QDate date = QDate::fromJulianDay(in.signedInt());
    const quint64 milliseconds = in.unsignedInt();
    // Valid times of day are 0 to 86,399,999. The test must come before the cast to int, where a
    // larger number could wrap into the valid range: 4,294,967,296 would become midnight.
    if (!date.isValid() || milliseconds >= 86'400'000)
        throw ProtocolError(QStringLiteral("fecha y hora fuera de rango"));
    return wallclock::at(date, QTime::fromMSecsSinceStartOfDay(int(milliseconds)));
}

QDateTime readInstant(Reader& in, bool withOffset) {
    const qint64 milliseconds = in.signedInt();
    // The offset is in seconds, up to 64,800 either way, and follows the instant in the message,
    // so it has to be read second.
    const int offset = withOffset ? int(in.integerWithin(-18 * 3600, 18 * 3600, "un desfase")) : 0;
    const QDateTime value =
        withOffset ? QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::OffsetFromUTC, offset)
                   : QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    if (!value.isValid())
        throw ProtocolError(QStringLiteral("fecha y hora fuera de rango"));
    return value;
}

// Last resort for types without a tag: what converts to a number goes as Double, so an unsigned 7
// comes back as the double 7.0. The check precedes the tag, so a refused value leaves none of its
// own bytes in the output.
void writeOther(Writer& out, const QVariant& value) {
    bool ok = false;
    const double number = value.canConvert<double>() ? value.toDouble(&ok) : 0.0;
    if (!ok)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("Un valor de tipo %1 no se puede enviar al servidor de "
                                   "aplicaciones.")
                        .arg(QString::fromLatin1(value.typeName())));
    tag(out, ValueTag::Double);
    out.real(number);
}

QVariant readValue(Reader& in, int depth);

QVariantList readListAt(Reader& in, int depth) {
    // The outermost container has depth 0 and each level adds one, so 33 nested containers are
    // read and the 34th throws.
    if (depth > maxDepth)
        throw ProtocolError(QStringLiteral("valores anidados en exceso"));
    QVariantList values;
    const qsizetype count = in.count("una lista");
    // count() has already refused more elements than there are bytes left, which keeps this
    // allocation in proportion to the message.
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        values.append(readValue(in, depth + 1));
    return values;
}

QVariantMap readMapAt(Reader& in, int depth) {
    if (depth > maxDepth)
        throw ProtocolError(QStringLiteral("valores anidados en exceso"));
    QVariantMap values;
    const qsizetype count = in.count("un mapa");
    for (qsizetype i = 0; i < count; ++i) {
        // The key is read in a statement of its own because the evaluation order of call arguments
        // is not fixed. If a key comes twice, the later value replaces the earlier one.
        QString key = in.text();
        values.insert(std::move(key), readValue(in, depth + 1));
    }
    return values;
}

QVariant readValue(Reader& in, int depth) {
    // The raw byte is kept so that an unknown tag can be named in the error.
    const quint8 kind = in.byte();
    switch (ValueTag(kind)) {
    case ValueTag::Null:
        return {};
    case ValueTag::False:
        return false;
    case ValueTag::True:
        return true;
    case ValueTag::Int:
        return int(in.integerWithin(std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max(), "un entero"));
    case ValueTag::SmallInt:
        // The cast to the exact type matters: the variant holds a Short again, so writing it once
        // more gives the same tag. Byte, LongInt and Float are treated likewise.
        return QVariant::fromValue(qint16(in.integerWithin(-32768, 32767, "un entero corto")));
    case ValueTag::Byte:
        return QVariant::fromValue(uchar(in.integerWithin(0, 255, "un byte")));
    case ValueTag::LongInt:
        return QVariant::fromValue(qlonglong(in.signedInt()));
    case ValueTag::Float:
        return QVariant::fromValue(in.real32());
    case ValueTag::Double:
        return in.real();
    case ValueTag::Text:
        return in.text();
    case ValueTag::Bytes:
        // bytes() gives a view into the message; the copy lets the value outlive it.
        return in.bytes().toByteArray();
    case ValueTag::LocalDateTime:
        return readLocalDateTime(in);
    case ValueTag::NoDateTime:
        return QDateTime();
    case ValueTag::UtcDateTime:
        return readInstant(in, false);
    case ValueTag::OffsetDateTime:
        return readInstant(in, true);
    case ValueTag::List:
        return readListAt(in, depth);
    case ValueTag::Map:
        return readMapAt(in, depth);
    default:
        break;
    }
    throw ProtocolError(QStringLiteral("tipo de valor %1 desconocido").arg(kind));
}

} // namespace

void writeVariant(Writer& out, const QVariant& value) {
    // A null variant that still has a type is written as plain Null, so the type is lost on the
    // way.
    if (!value.isValid() || value.isNull()) {
        tag(out, ValueTag::Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        tag(out, value.toBool() ? ValueTag::True : ValueTag::False);
        return;
    case QMetaType::Short:
        tag(out, ValueTag::SmallInt);
        out.signedInt(value.toInt());
        return;
    case QMetaType::UChar:
        tag(out, ValueTag::Byte);
        out.signedInt(value.toInt());
        return;
    case QMetaType::Int:
        tag(out, ValueTag::Int);
        out.signedInt(value.toInt());
        return;
    case QMetaType::LongLong:
        tag(out, ValueTag::LongInt);
        out.signedInt(value.toLongLong());
        return;
    case QMetaType::Float:
        tag(out, ValueTag::Float);
        out.real32(value.toFloat());
        return;
    case QMetaType::Double:
        tag(out, ValueTag::Double);
        out.real(value.toDouble());
        return;
    case QMetaType::QString:
        tag(out, ValueTag::Text);
        // The case label proves the stored type, so the string is read in place without a copy;
        // the QByteArray below works the same way.
        out.text(*static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QByteArray:
        tag(out, ValueTag::Bytes);
        out.bytes(*static_cast<const QByteArray*>(value.constData()));
        return;
    case QMetaType::QDateTime:
        writeDateTime(out, value.toDateTime());
        return;
    case QMetaType::QVariantList:
    // A QStringList goes as a list of Text values and comes back as a QVariantList.
    case QMetaType::QStringList:
        writeList(out, value.toList());
        return;
    case QMetaType::QVariantMap:
        writeMap(out, value.toMap());
        return;
    default:
        writeOther(out, value);
    }
}

QVariant readVariant(Reader& in) {
    return readValue(in, 0);
}

void writeList(Writer& out, const QVariantList& values) {
    tag(out, ValueTag::List);
    out.unsignedInt(quint64(values.size()));
    for (const QVariant& value : values)
        writeVariant(out, value);
}

QVariantList readList(Reader& in) {
    if (in.byte() != quint8(ValueTag::List))
        throw ProtocolError(QStringLiteral("se esperaba una lista de valores"));
    return readListAt(in, 0);
}

void writeMap(Writer& out, const QVariantMap& values) {
    tag(out, ValueTag::Map);
    out.unsignedInt(quint64(values.size()));
    // QVariantMap iterates in key order, so the entries are sent sorted by key.
    for (auto it = values.begin(); it != values.end(); ++it) {
        out.text(it.key());
        writeVariant(out, it.value());
    }
}

QVariantMap readMap(Reader& in) {
    if (in.byte() != quint8(ValueTag::Map))
        throw ProtocolError(QStringLiteral("se esperaba un mapa de valores"));
    return readMapAt(in, 0);
}

QByteArray encodeVariant(const QVariant& value) {
    QByteArray bytes;
    Writer out(bytes);
    writeVariant(out, value);
    return bytes;
}

QVariant decodeVariant(QByteArrayView bytes) {
    Reader in(bytes);
    QVariant value = readVariant(in);
    // Without this, bytes left over after a complete value would go unnoticed.
    in.expectEnd();
    return value;
}

// The result may be too high but not too low for what writeVariant produces: "año" has 3 UTF-16
// units and gives 11 + 9 = 20, while its encoding takes 1 + 1 + 4 = 6 bytes.
qint64 encodedSizeBound(const QVariant& value) {
    constexpr qint64 head = 11; // a tag and the longest number in the compact form
    switch (value.typeId()) {
    case QMetaType::QString:
        return head + 3 * qint64(value.toString().size()); // UTF-8 of UTF-16
    case QMetaType::QByteArray:
        return head + value.toByteArray().size();
    case QMetaType::QDateTime:
        return 4 * head; // a date, a time and an offset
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

qint64 encodedSizeBound(const QVariantList& values) {
    // Room for the tag and the count: an empty list gives 11, though it takes 2 bytes.
    qint64 size = 11;
    for (const QVariant& value : values)
        size += encodedSizeBound(value);
    return size;
}

} // namespace appserver::protocol
