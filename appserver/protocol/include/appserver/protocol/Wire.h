// The compact form of messages after the hello: numbers as variable-length integers, texts as
// their UTF-8 behind their length, doubles as their eight bytes. A Writer appends to a buffer
// (the frame it builds in place); a Reader walks a received message and throws ProtocolError
// for anything that runs past its end or could not have been written.
#pragma once

#include <appserver/protocol/ProtocolError.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace appserver::protocol {

class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    QByteArray& buffer() { return out_; }
    void byte(quint8 value) { out_.append(char(value)); }
    void unsignedInt(quint64 value);
    void signedInt(qint64 value) { unsignedInt((quint64(value) << 1) ^ quint64(value >> 63)); }
    void real(double value);
    void real32(float value);
    void bytes(QByteArrayView value);
    void text(QStringView value);
    // The next four bytes, to be filled in by patchCount once the count is known.
    qsizetype countSlot();
    void patchCount(qsizetype slot, quint32 count);

private:
    QByteArray& out_;
};

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    quint8 byte();
    // The next byte, left to be read.
    quint8 peek() const;
    quint64 unsignedInt();
    qint64 signedInt() {
        const quint64 value = unsignedInt();
        return qint64(value >> 1) ^ -qint64(value & 1);
    }
    // Within [low, high], as `what` (UTF-8) says for the refusal.
    qint64 integerWithin(qint64 low, qint64 high, const char* what);
    double real();
    float real32();
    QByteArrayView bytes();
    QString text() { return QString::fromUtf8(bytes()); }
    bool boolean();
    // A count of items written by countSlot and patchCount.
    quint32 fixedCount();
    // A count of items that each take at least one byte: never more than the bytes left.
    qsizetype count(const char* what);
    // Every byte not read yet, taken.
    QByteArrayView rest();
    bool atEnd() const { return at_ == bytes_.size(); }
    // Throws unless every byte has been read.
    void expectEnd() const;

private:
    QByteArrayView take(qsizetype size);

    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

} // namespace appserver::protocol
