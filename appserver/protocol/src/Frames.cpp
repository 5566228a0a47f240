/*
 * Puts a big-endian 32-bit length in front of a message body, and cuts a stream of received bytes
 * back into bodies. A frame is built in place: startFrame reserves the header, the caller appends
 * the body and endFrame fills in the length. On the receiving side append gathers bytes in
 * portions of any size, and next is called until it returns nothing. A length over the limit ends
 * the reader for good.
 */
#include "appserver/protocol/Frames.h"

#include <QCborValue>
#include <QtEndian>

namespace appserver::protocol {

FrameTooLarge::FrameTooLarge(qint64 size, qint64 maxFrame)
    : Error(Kind::Refused, QStringLiteral("El mensaje de %1 bytes supera el máximo de %2 bytes.")
                               .arg(size)
                               .arg(maxFrame)) {}

QByteArray startFrame() {
    return QByteArray(frameHeaderSize, '\0');
}

void endFrame(QByteArray& frame, qint64 maxFrame) {
    const qint64 size = frame.size() - frameHeaderSize;
    if (size > maxFrame)
        throw FrameTooLarge(size, maxFrame);
    qToBigEndian(quint32(size), frame.data());
}

QByteArray toFrame(QByteArrayView body, qint64 maxFrame) {
    QByteArray frame = startFrame();
    frame.append(body);
    endFrame(frame, maxFrame);
    return frame;
}

QByteArray toFrame(const QCborMap& message, qint64 maxFrame) {
    return toFrame(message.toCborValue().toCbor(), maxFrame);
}

FrameReader::FrameReader(qint64 maxFrame) : maxFrame_(maxFrame) {}

void FrameReader::append(QByteArrayView bytes) {
    if (!failed_)
        buffer_.append(bytes);
}

// The bytes still needed to complete the frame at start_, or 0 while its header is incomplete.
// With a four-byte header, a length of 100 and 10 bytes held, 94 are missing.
qint64 FrameReader::missing() const {
    const qsizetype held = buffer_.size() - start_;
    if (held < frameHeaderSize)
        return 0;
    const qint64 size = qFromBigEndian<quint32>(buffer_.constData() + start_);
    return std::clamp<qint64>(frameHeaderSize + size - held, 0, maxFrame_);
}

std::optional<QByteArray> FrameReader::next() {
    const qsizetype held = buffer_.size() - start_;
    if (failed_ || held < frameHeaderSize) {
        if (start_ > 0) { // what is left moves to the front, for the next bytes
            buffer_.remove(0, start_);
            start_ = 0;
        }
        return std::nullopt;
    }
    const qint64 size = qFromBigEndian<quint32>(buffer_.constData() + start_);
    // Checked as soon as the header is in, before waiting for the body. The throw happens once:
    // afterwards append drops its input and next returns nothing.
    if (size > maxFrame_) {
        failed_ = true;
        buffer_ = QByteArray();
        start_ = 0;
        throw FrameTooLarge(size, maxFrame_);
    }
    if (held < frameHeaderSize + size) {
        buffer_.remove(0, start_);
        start_ = 0;
        return std::nullopt;
    }
    QByteArray body(buffer_.constData() + start_ + frameHeaderSize, size);
    start_ += frameHeaderSize + size;
    if (start_ == buffer_.size()) { // kept, with its room, for the next bytes
        buffer_.resize(0);
        start_ = 0;
    }
    return body;
}

} // namespace appserver::protocol
