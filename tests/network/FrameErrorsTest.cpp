// A frame the daemon cannot take closes that one connection, once, with one line in the log,
// over TLS as over TCP and before sign-on as after it; the daemon goes on serving.
#include "DaemonProcess.h"
#include "RawClient.h"

#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>

#include <QtEndian>

using appserver::Error;
namespace protocol = appserver::protocol;

namespace {

// Builds just the length prefix, big-endian, so a case can announce a size whose body never
// follows: header(65537) gives the bytes 00 01 00 01.
QByteArray header(quint32 size) {
    QByteArray bytes(protocol::frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(size, bytes.data());
    return bytes;
}

struct BadFrame {
    const char* name;
    // Decides which limit applies: 8192 bytes before sign-on, the daemon's --max-frame after it.
    bool signedOn;
    QByteArray bytes;
    const char* refusal; // part of the message the daemon sends before it closes
};

class FrameErrorsTest : public DaemonFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameErrorsTest, BadFrameClosesItsConnectionOnceAndTheDaemonGoesOn) {
    constexpr int maxFrame = 64 * 1024;
    startDaemon({QStringLiteral("--max-frame"), QString::number(maxFrame)}, GetParam());
    // The length is right and within both limits, so the refusal has to come from decoding the
    // three bytes, not from the size check.
    const QByteArray malformed = header(3) + QByteArray("\xff\xff\xff", 3);
    // The oversize cases sit one byte past a limit, and their refusal must quote the limit: 8193
    // announced, "8192" expected.
    const BadFrame cases[] = {
        {"all ones before sign-on", false, QByteArray(4, '\xff'), "supera el máximo"},
        {"all ones after sign-on", true, QByteArray(4, '\xff'), "supera el máximo"},
        {"stranger's limit plus one", false, header(8 * 1024 + 1), "8192"},
        {"daemon's limit plus one", true, header(maxFrame + 1), "65536"},
        {"the body follows the refused header", true,
         header(maxFrame + 1) + QByteArray(maxFrame + 1, '\x01'), "65536"},
        {"malformed before sign-on", false, malformed, "Mensaje no válido"},
        {"malformed after sign-on", true, malformed, "Mensaje no válido"},
    };
    for (const BadFrame& bad : cases) {
        SCOPED_TRACE(bad.name);
        RawClient client(daemon.port(), tls);
        if (bad.signedOn) {
            ASSERT_TRUE(client.signOn({QStringLiteral("ANA"), kPassword, 1}));
        } else {
            // The hello's answer is read here, so that the next frame received is the refusal.
            client.send(protocol::encode(protocol::ClientHello{}));
            ASSERT_TRUE(client.receive());
        }
        client.send(bad.bytes);
        const auto refusal = client.receive();
        ASSERT_TRUE(refusal);
        const protocol::Reply reply = protocol::decodeReply(*refusal);
        ASSERT_TRUE(reply.failure);
        EXPECT_TRUE(reply.failure->message.contains(QString::fromUtf8(bad.refusal)))
            << reply.failure->message.toStdString();
        EXPECT_FALSE(client.receive()) << "a second frame after the refusal";
        EXPECT_TRUE(client.closed());
    }
    // An honest client must still get rows after all the bad connections.
    EXPECT_FALSE(signedOn()->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());

    // Stopped before the log is read, so that the closing lines of the sessions are in it.
    ASSERT_EQ(daemon.stop(), 0);
    const QString log = daemon.output();
    EXPECT_EQ(log.count(QStringLiteral(" cerrada: ")), qsizetype(std::size(cases)))
        << log.toStdString();
    // One more than the refusals: the honest session above also ends, so seven bad frames make
    // eight lines.
    EXPECT_EQ(log.count(QStringLiteral(" terminada")), qsizetype(std::size(cases)) + 1);
}

// The parameter is true for TLS, and names each run.
INSTANTIATE_TEST_SUITE_P(Transports, FrameErrorsTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "tls" : "tcp"; });

} // namespace
