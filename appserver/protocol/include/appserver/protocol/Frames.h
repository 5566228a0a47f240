// Length-prefixed frames: every message travels behind its size in bytes, a 32-bit big-endian
// number.
#pragma once

#include <appserver/protocol/ProtocolError.h>

#include <QByteArray>
#include <QCborMap>

#include <algorithm>
#include <optional>

namespace appserver::protocol {

inline constexpr qsizetype frameHeaderSize = 4;

// A message larger than the connection allows; nothing of it was sent or read.
class FrameTooLarge : public Error {
public:
    FrameTooLarge(qint64 size, qint64 maxFrame);
};

// The frame of `body`; throws FrameTooLarge when it is larger than `maxFrame`.
QByteArray toFrame(QByteArrayView body, qint64 maxFrame);
// The frame of a CBOR message (the hellos and the errors).
QByteArray toFrame(const QCborMap& message, qint64 maxFrame);

// A frame built in place: the header's room, then the body appended to it.
QByteArray startFrame();
// Fills in the header of a frame from startFrame; throws FrameTooLarge for a body over
// `maxFrame`.
void endFrame(QByteArray& frame, qint64 maxFrame);

// Cuts the bytes received on a connection into message bodies.
class FrameReader {
public:
    explicit FrameReader(qint64 maxFrame);

    void setMaxFrame(qint64 maxFrame) { maxFrame_ = maxFrame; }
    void append(QByteArrayView bytes);
    // Reads into the reader's own buffer with `read(char* into, qint64 atMost)`, which returns
    // how many bytes it read (0 or less: none): as many as the frame being received still needs,
    // at least `chunk` and at most a megabyte, so that a header alone reserves little. Returns
    // what `read` returned; 0 without reading once the reader has failed.
    template <typename Read> qint64 fill(Read read, qint64 chunk) {
        if (failed_)
            return 0;
        constexpr qint64 mostAtOnce = 1024 * 1024;
        const qint64 atMost = std::max(chunk, std::min(missing(), mostAtOnce));
        const qsizetype at = buffer_.size();
        buffer_.resize(at + atMost);
        const qint64 got = read(buffer_.data() + at, atMost);
        buffer_.resize(at + std::max<qint64>(got, 0));
        return got;
    }

    // The next whole message's body, or nothing until more bytes arrive. Throws FrameTooLarge
    // as soon as a header announces more than the maximum; after that the stream cannot be
    // trusted to be cut right: the reader drops what it holds and every byte appended later,
    // and gives nothing more.
    std::optional<QByteArray> next();

private:
    // The bytes still to come of the frame whose start the buffer holds; 0 when unknown.
    qint64 missing() const;

    QByteArray buffer_;
    qsizetype start_ = 0; // where the first frame not yet given out begins
    qint64 maxFrame_;
    bool failed_ = false;
};

} // namespace appserver::protocol
