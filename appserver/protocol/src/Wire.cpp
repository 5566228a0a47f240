/*
 * Defines the byte format under the messages: Writer appends to a byte array, and Reader moves a
 * cursor, at_, over received bytes. Lengths and counts go as variable-length integers, while real
 * numbers and patched counts are little-endian fields of fixed width. Reads go through take(),
 * which checks what remains before it moves the cursor, so a truncated message throws
 * ProtocolError instead of being read past its end.
 */
#include "appserver/protocol/Wire.h"

#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

namespace appserver::protocol {
namespace {

// Groups of 7 bits: nine bytes carry 63 bits and the tenth carries the last one.
constexpr int maxVarintBytes = 10;

// The bytes of `value` in LEB128 with exactly `width` bytes (leading continuation bytes allowed).
void putVarint(char* out, quint64 value, int width) {
    // 300 with width 2 gives AC 02; with width 3 it gives AC 82 00, which decodes to the same
    // number. A width below varintWidth(value) would drop the high bits.
    for (int i = 0; i < width; ++i) {
        const quint8 low = quint8(value & 0x7f);
        value >>= 7;
        out[i] = char(i + 1 < width ? low | 0x80 : low);
    }
}

// The bytes of a number of fixed width, little-endian.
template <typename Bits, typename Number> void putFixed(QByteArray& out, Number value) {
    // The bits pass through an integer so that their byte order can be fixed; Bits and Number must
    // have the same size.
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    const qsizetype at = out.size();
    out.resize(at + qsizetype(sizeof bits));
    qToLittleEndian(bits, out.data() + at);
}

template <typename Bits, typename Number> Number takeFixed(QByteArrayView bytes) {
    const Bits bits = qFromLittleEndian<Bits>(bytes.data());
    Number value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int varintWidth(quint64 value) {
    int width = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++width;
    }
    return width;
}

} // namespace

void Writer::unsignedInt(quint64 value) {
    const int width = varintWidth(value);
    const qsizetype at = out_.size();
    // Resized before data() is taken, since growing may move the array.
    out_.resize(at + width);
    putVarint(out_.data() + at, value, width);
}

void Writer::real(double value) {
    putFixed<quint64>(out_, value);
}

void Writer::real32(float value) {
    putFixed<quint32>(out_, value);
}

void Writer::bytes(QByteArrayView value) {
    unsignedInt(quint64(value.size()));
    out_.append(value.data(), value.size());
}

// Encoded in place: the length goes first, in as many bytes as the longest UTF-8 would need.
void Writer::text(QStringView value) {
    const qsizetype most = 3 * value.size();
    const int width = varintWidth(quint64(most));
    const qsizetype at = out_.size();
    out_.resize(at + width + most);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* const start = out_.data() + at + width;
    const char* const end = encoder.appendToBuffer(start, value);
    // The real length is known only now but keeps the reserved width: 50 ASCII letters reserve 150
    // bytes plus two for the length, which becomes B2 00. The unused tail is then cut off.
    putVarint(out_.data() + at, quint64(end - start), width);
    out_.resize(end - out_.constData());
}

// Returns an offset rather than a pointer, as later writes may move the array. The four bytes are
// undefined until patchCount fills them; fixedCount reads them back.
qsizetype Writer::countSlot() {
    const qsizetype at = out_.size();
    out_.resize(at + 4);
    return at;
}

void Writer::patchCount(qsizetype slot, quint32 count) {
    qToLittleEndian(count, out_.data() + slot);
}

QByteArrayView Reader::take(qsizetype size) {
    // Compared with what is left, because at_ + size could overflow.
    if (size < 0 || size > bytes_.size() - at_)
        throw ProtocolError(QStringLiteral("el mensaje termina antes de tiempo"));
    const QByteArrayView part = bytes_.sliced(at_, size);
    at_ += size;
    return part;
}

quint8 Reader::byte() {
    return quint8(take(1)[0]);
}

quint8 Reader::peek() const {
    if (atEnd())
        throw ProtocolError(QStringLiteral("el mensaje termina antes de tiempo"));
    return quint8(bytes_[at_]);
}

quint64 Reader::unsignedInt() {
    quint64 value = 0;
    for (int i = 0; i < maxVarintBytes; ++i) {
        const quint8 next = byte();
        // The tenth byte has room for bit 63 only, so 2 or more, a continuation bit included, does
        // not fit.
        if (i == maxVarintBytes - 1 && next > 1)
            break;
        value |= quint64(next & 0x7f) << (7 * i);
        if (!(next & 0x80))
            return value;
    }
    throw ProtocolError(QStringLiteral("un entero no cabe en 64 bits"));
}

qint64 Reader::integerWithin(qint64 low, qint64 high, const char* what) {
    const qint64 value = signedInt();
    if (value < low || value > high)
        throw ProtocolError(
            QStringLiteral("%1 está fuera de rango: %2").arg(QString::fromUtf8(what)).arg(value));
    return value;
}

double Reader::real() {
    return takeFixed<quint64, double>(take(8));
}

float Reader::real32() {
    return takeFixed<quint32, float>(take(4));
}

QByteArrayView Reader::bytes() {
    const quint64 size = unsignedInt();
    // Tested while still unsigned: 2^63 or more would turn negative as qsizetype.
    if (size > quint64(bytes_.size() - at_))
        throw ProtocolError(QStringLiteral("el mensaje termina antes de tiempo"));
    return take(qsizetype(size));
}

bool Reader::boolean() {
    const quint8 value = byte();
    if (value > 1)
        throw ProtocolError(QStringLiteral("un valor lógico debe ser 0 o 1"));
    return value == 1;
}

quint32 Reader::fixedCount() {
    return qFromLittleEndian<quint32>(take(4).data());
}

qsizetype Reader::count(const char* what) {
    const quint64 value = unsignedInt();
    // Relies on an element taking at least one byte: with 5 bytes left, a count of 6 cannot be
    // true.
    if (value > quint64(bytes_.size() - at_))
        throw ProtocolError(QStringLiteral("%1 anuncia más elementos de los que llegaron")
                                .arg(QString::fromUtf8(what)));
    return qsizetype(value);
}

QByteArrayView Reader::rest() {
    return take(bytes_.size() - at_);
}

void Reader::expectEnd() const {
    if (!atEnd())
        throw ProtocolError(QStringLiteral("el mensaje tiene datos de más"));
}

} // namespace appserver::protocol
