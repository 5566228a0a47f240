// Length-prefixed framing: messages come out whole and in order however the bytes arrive, and
// an oversized or malformed frame is refused as soon as it can be seen.
#include <appserver/protocol/Frames.h>

#include <QCborArray>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace appserver;
using namespace appserver::protocol;

namespace {

QCborMap message(int n) {
    return QCborMap{{QStringLiteral("n"), n}};
}

QByteArray rawFrame(const QByteArray& body) {
    QByteArray header(frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), header.data());
    return header + body;
}

} // namespace

TEST(Frames, MessagesComeOutWholeHoweverTheBytesArrive) {
    const QByteArray stream =
        toFrame(message(1), 1024) + toFrame(message(2), 1024) + toFrame(message(3), 1024);
    for (const qsizetype chunk : {qsizetype(1), qsizetype(5), stream.size()}) {
        FrameReader reader(1024);
        QList<QCborMap> received;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            while (const std::optional<QCborMap> next = reader.next())
                received.append(*next);
        }
        EXPECT_EQ(received, (QList<QCborMap>{message(1), message(2), message(3)}))
            << "chunks of " << chunk;
    }
}

TEST(Frames, OversizedFrameIsRefusedFromItsHeader) {
    FrameReader reader(100);
    QByteArray header(frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(101), header.data());
    reader.append(header); // no body has arrived yet
    EXPECT_THROW(reader.next(), FrameTooLarge);
    // The stream cannot be cut right any more: what follows is dropped, not read as frames.
    reader.append(toFrame(message(1), 100));
    EXPECT_EQ(reader.next(), std::nullopt);

    const QCborMap large{{QStringLiteral("text"), QString(200, QLatin1Char('x'))}};
    try {
        toFrame(large, 100);
        FAIL() << "an oversized message was framed";
    } catch (const FrameTooLarge& error) {
        EXPECT_EQ(error.kind(), Error::Kind::Refused);
    }
}

TEST(Frames, FrameThatIsNotExactlyOneMapIsAProtocolError) {
    const QByteArray map = message(1).toCborValue().toCbor();
    const QByteArray cases[] = {
        QByteArray(),                       // empty
        map + QByteArray("\x01", 1),        // trailing bytes
        QCborValue(QCborArray{1}).toCbor(), // not a map
        map.left(map.size() - 1),           // cut short
    };
    for (const QByteArray& body : cases) {
        FrameReader reader(1024);
        reader.append(rawFrame(body));
        EXPECT_THROW(reader.next(), ProtocolError) << body.toHex().toStdString();
    }
}
