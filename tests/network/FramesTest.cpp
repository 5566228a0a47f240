// Length-prefixed framing: messages come out whole and in order however the bytes arrive, and
// an oversized frame is refused as soon as its header can be seen.
#include <appserver/protocol/Frames.h>

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace appserver;
using namespace appserver::protocol;

namespace {

QByteArray body(int n) {
    return QByteArray(n, char('a' + n % 26));
}

} // namespace

TEST(Frames, MessagesComeOutWholeHoweverTheBytesArrive) {
    const QByteArray stream = toFrame(body(1), 1024) + toFrame(body(0), 1024) +
                              toFrame(body(300), 1024) + toFrame(body(3), 1024);
    const QList<QByteArray> sent{body(1), body(0), body(300), body(3)};
    for (const qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(64), stream.size()}) {
        for (const bool filled : {false, true}) {
            FrameReader reader(1024);
            QList<QByteArray> received;
            for (qsizetype at = 0; at < stream.size(); at += chunk) {
                const QByteArray piece = stream.mid(at, chunk);
                if (filled) // read into the reader's buffer, as a socket is
                    reader.fill(
                        [&](char* into, qint64 atMost) {
                            EXPECT_GE(atMost, piece.size());
                            std::memcpy(into, piece.constData(), std::size_t(piece.size()));
                            return qint64(piece.size());
                        },
                        chunk);
                else
                    reader.append(piece);
                while (const std::optional<QByteArray> next = reader.next())
                    received.append(*next);
            }
            EXPECT_EQ(received, sent) << "chunks of " << chunk << (filled ? ", filled" : "");
        }
    }
}

TEST(Frames, ReaderAsksForWhatTheFrameStillNeeds) {
    FrameReader reader(1 << 20);
    const QByteArray frame = toFrame(body(100'000), 1 << 20);
    reader.append(frame.left(10));
    EXPECT_EQ(reader.next(), std::nullopt);
    qint64 asked = 0;
    reader.fill(
        [&](char* into, qint64 atMost) {
            asked = atMost;
            std::memcpy(into, frame.constData() + 10, std::size_t(frame.size() - 10));
            return qint64(frame.size() - 10);
        },
        4096);
    EXPECT_EQ(asked, frame.size() - 10);
    EXPECT_EQ(reader.next(), body(100'000));

    // A header alone does not reserve the whole frame.
    const QByteArray large = toFrame(body(5'000'000), 1 << 23);
    FrameReader big(1 << 23);
    big.append(large.left(frameHeaderSize));
    EXPECT_EQ(big.next(), std::nullopt);
    big.fill([&](char*, qint64 atMost) { return asked = atMost, qint64(0); }, 4096);
    EXPECT_EQ(asked, 1024 * 1024);
}

TEST(Frames, OversizedFrameIsRefusedFromItsHeader) {
    FrameReader reader(100);
    QByteArray header(frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(101), header.data());
    reader.append(header); // no body has arrived yet
    EXPECT_THROW(reader.next(), FrameTooLarge);
    // The stream cannot be cut right any more: what follows is dropped, not read as frames.
    reader.append(toFrame(body(1), 100));
    EXPECT_EQ(reader.next(), std::nullopt);

    try {
        toFrame(body(101), 100);
        FAIL() << "an oversized message was framed";
    } catch (const FrameTooLarge& error) {
        EXPECT_EQ(error.kind(), Error::Kind::Refused);
    }
}
