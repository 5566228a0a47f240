#include "appserver/protocol/Frames.h"

#include <QCborStreamReader>
#include <QtEndian>

namespace appserver::protocol {

FrameTooLarge::FrameTooLarge(qint64 size, qint64 maxFrame)
    : Error(Kind::Refused, QStringLiteral("El mensaje de %1 bytes supera el máximo de %2 bytes.")
                               .arg(size)
                               .arg(maxFrame)) {}

QByteArray toFrame(const QCborMap& message, qint64 maxFrame) {
    const QByteArray body = message.toCborValue().toCbor();
    if (body.size() > maxFrame)
        throw FrameTooLarge(body.size(), maxFrame);
    QByteArray frame(frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), frame.data());
    return frame + body;
}

FrameReader::FrameReader(qint64 maxFrame) : maxFrame_(maxFrame) {}

void FrameReader::append(QByteArrayView bytes) {
    if (!failed_)
        buffer_.append(bytes);
}

std::optional<QCborMap> FrameReader::next() {
    if (failed_ || buffer_.size() < frameHeaderSize)
        return std::nullopt;
    const qint64 size = qFromBigEndian<quint32>(buffer_.constData());
    if (size > maxFrame_)
        throw fail(FrameTooLarge(size, maxFrame_));
    if (buffer_.size() < frameHeaderSize + size)
        return std::nullopt;
    // Decoded where it lies, then taken off the buffer, good or bad.
    QCborStreamReader reader(buffer_.constData() + frameHeaderSize, size);
    const QCborValue value = QCborValue::fromCbor(reader);
    const QCborError error = reader.lastError();
    const bool whole = reader.currentOffset() == size;
    buffer_.remove(0, frameHeaderSize + size);
    if (error != QCborError::NoError)
        throw fail(ProtocolError(error.toString()));
    if (!whole)
        throw fail(ProtocolError(QStringLiteral("el mensaje tiene datos de más")));
    if (!value.isMap())
        throw fail(ProtocolError(QStringLiteral("el mensaje debe ser un mapa")));
    return value.toMap();
}

} // namespace appserver::protocol
