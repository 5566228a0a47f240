// Length-prefixed frames: every message travels as one CBOR map behind its size in bytes, a
// 32-bit big-endian number.
#pragma once

#include <appserver/protocol/ProtocolError.h>

#include <QByteArray>
#include <QCborMap>

#include <optional>

namespace appserver::protocol {

inline constexpr qsizetype frameHeaderSize = 4;

// A message larger than the connection allows; nothing of it was sent or read.
class FrameTooLarge : public Error {
public:
    FrameTooLarge(qint64 size, qint64 maxFrame);
};

// The frame of `message`; throws FrameTooLarge when its CBOR is larger than `maxFrame`.
QByteArray toFrame(const QCborMap& message, qint64 maxFrame);

// Cuts the bytes received on a connection into messages.
class FrameReader {
public:
    explicit FrameReader(qint64 maxFrame);

    void setMaxFrame(qint64 maxFrame) { maxFrame_ = maxFrame; }
    void append(QByteArrayView bytes);

    // The next whole message, or nothing until more bytes arrive. Throws FrameTooLarge as soon
    // as a header announces more than the maximum, and ProtocolError for a frame that is not
    // exactly one CBOR map. After either the stream cannot be trusted to be cut right: the
    // reader drops what it holds and every byte appended later, and gives nothing more.
    std::optional<QCborMap> next();

private:
    // Marks the reader failed and drops its bytes; returns `error`, for the caller to throw.
    template <typename E> E fail(E error) {
        failed_ = true;
        buffer_ = QByteArray();
        return error;
    }

    QByteArray buffer_;
    qint64 maxFrame_;
    bool failed_ = false;
};

} // namespace appserver::protocol
