// What the daemon accepts on the wire: TLS, or unencrypted TCP on loopback only; a hello first;
// frames within the maximum. Raw sockets show what a misbehaving client gets.
#include "DaemonProcess.h"
#include "RawClient.h"

#include <appserver/ConnectRemote.h>
#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Messages.h>

#include <QCborValue>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QtEndian>

using appserver::Error;
namespace protocol = appserver::protocol;

namespace {

// Builds the client's first message as a CBOR map. The version defaults to the one this build
// speaks, so a test asks for a mismatch by passing another number, such as 99. The second field
// stays empty.
QCborMap hello(qint64 version = protocol::protocolVersion) {
    return protocol::encode(protocol::ClientHello{version, QString()});
}

class TransportTest : public DaemonFixture {};

// Each case adds its arguments to the same base, and the daemon has to give up at startup with
// exit code 2 and a message that says which argument is at fault. The cases cover both channels:
// incomplete or unusable TLS files, and unencrypted TCP on an address that is not loopback.
TEST_F(TransportTest, ServingNeedsTlsOrUnencryptedTcpOnLoopback) {
    const QStringList base{QStringLiteral("--database"), database, QStringLiteral("--port"),
                           QStringLiteral("0")};
    // A well-formed key that belongs to no certificate here. With it the mismatch case fails
    // because key and certificate differ, not because the key cannot be read. The test needs the
    // openssl program on the path.
    const QString otherKey = dir.filePath(QStringLiteral("otra.key"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                 QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
                                 QStringLiteral("ec_paramgen_curve:prime256v1"),
                                 QStringLiteral("-out"), otherKey}),
              0);
    // Each message is a fragment, matched anywhere in the output. The fragments hold accented
    // letters, so they are read back as UTF-8 before the comparison.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{}, "Faltan el certificado y la clave TLS"},
        {{QStringLiteral("--certificate"), testCertificate().certificate}, "Faltan el certificado"},
        {{QStringLiteral("--insecure-tcp"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0")},
         "sólo escucha en una dirección local"},
        {{QStringLiteral("--certificate"), dir.filePath(QStringLiteral("no.pem")),
          QStringLiteral("--key"), testCertificate().key},
         "No se pudo leer el certificado"},
        {{QStringLiteral("--certificate"), testCertificate().certificate, QStringLiteral("--key"),
          otherKey},
         "no corresponde al certificado"},
        {{QStringLiteral("--certificate"), testCertificate().key, QStringLiteral("--key"),
          testCertificate().key},
         "no es un certificado PEM"},
    };
    for (const auto& c : cases) {
        const CommandResult result = runDaemonCommand(base + c.arguments);
        EXPECT_EQ(result.exitCode, 2) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.message)))
            << result.output.toStdString();
    }
}

TEST_F(TransportTest, ConfigurationFileIsReadAndTheCommandLinePrevails) {
    // Returns the path of the written file. The QFile is closed when the lambda returns, which
    // flushes the text to disk before a daemon is told to read it.
    const auto write = [&](const QString& name, const QString& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    };
    // Mixes what the format has to accept: a comment, a blank line, spaces around the equals sign,
    // and a switch written as a value. The port here is meant to lose to the one on the command
    // line.
    const QString config = write(QStringLiteral("quendal.conf"),
                                 QStringLiteral("# pruebas\ndatabase = %1\ninsecure-tcp = true\n"
                                                "port = 1\n\nmax-frame = 4096\n")
                                     .arg(database));
    ASSERT_TRUE(daemon.start(
        {QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0")}))
        << daemon.output().toStdString();
    // The file says port 1 and the command line says 0, which lets the system pick a free port.
    // Listening on 1 would mean that the file had prevailed.
    EXPECT_NE(daemon.port(), 1);
    RawClient client(daemon.port());
    client.send(hello());
    const auto greeting = client.receive();
    ASSERT_TRUE(greeting);
    // The limit of 4096 is given in the file alone, so finding it in the greeting proves that the
    // file was read and its value used.
    EXPECT_EQ(protocol::decodeServerHello(*greeting).maxFrame, 4096);

    // A misspelt or foreign key, here puerto for port, stops the daemon with exit code 2 instead
    // of being ignored, so a setting cannot be lost unnoticed.
    const CommandResult unknown = runDaemonCommand(
        {QStringLiteral("--config"),
         write(QStringLiteral("otra.conf"), QStringLiteral("database = x\npuerto = 1\n"))});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("Opción desconocida")))
        << unknown.output.toStdString();
}

TEST_F(TransportTest, ClientAndDaemonMustAgreeOnTheChannel) {
    startDaemon(); // TLS
    // The server object is a temporary: constructing it connects, and the error under test is
    // thrown from the constructor. The timeout of five seconds bounds a handshake that gets no
    // answer.
    const auto connectAs = [&](appserver::Channel channel, const QString& caFile) {
        appserver::RemoteOptions options;
        options.caFile = caFile;
        options.connectTimeout = std::chrono::seconds(5);
        appserver::RemoteAppServer(QStringLiteral("127.0.0.1"), daemon.port(), channel, options);
    };
    // A client without TLS is not left with a broken connection: the message tells it to use TLS
    // and repeats the address to connect to.
    EXPECT_TRUE(errorOf(Error::Kind::Transport, [&] {
                    connectAs(appserver::Channel::LoopbackTcp, QString());
                }).startsWith(QStringLiteral("El servidor exige TLS: conéctese a 127.0.0.1:")));
    // The test certificate is self-signed: without it the daemon is not trusted.
    const QString untrusted =
        errorOf(Error::Kind::Transport, [&] { connectAs(appserver::Channel::Tls, QString()); });
    // The message has to name the environment variable as well, since that is how a user can
    // supply the missing authority.
    EXPECT_TRUE(untrusted.contains(QStringLiteral("no es de una autoridad de confianza")) &&
                untrusted.contains(QStringLiteral("QUENDAL_APPSERVER_CA")))
        << untrusted.toStdString();
    // The first daemon has to end with exit code 0 before a second one is started on the same
    // database, this time without TLS.
    ASSERT_EQ(daemon.stop(), 0);

    DaemonProcess plain;
    ASSERT_TRUE(plain.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                             QStringLiteral("0"), QStringLiteral("--insecure-tcp")}))
        << plain.output().toStdString();
    appserver::RemoteOptions options;
    // The certificate is supplied so that a missing authority cannot be the cause of the error.
    // What remains is a server that does not answer the TLS handshake.
    options.caFile = testCertificate().certificate;
    options.connectTimeout = std::chrono::seconds(5);
    const QString notTls = errorOf(Error::Kind::Transport, [&] {
        appserver::RemoteAppServer(QStringLiteral("127.0.0.1"), plain.port(),
                                   appserver::Channel::Tls, options);
    });
    EXPECT_TRUE(notTls.contains(QStringLiteral("no habla TLS 1.3"))) << notTls.toStdString();
}

// The address belongs to a range reserved for documentation, where no real host is expected to
// answer. A real attempt would normally wait for its timeout, so finishing both calls within a
// second shows that the address itself was refused. Both ways in are tried: the constructor and
// connectRemote.
TEST_F(TransportTest, UnencryptedTcpNeverLeavesThisMachine) {
    QElapsedTimer clock;
    clock.start();
    errorOf(Error::Kind::Refused, [] {
        appserver::RemoteAppServer(QStringLiteral("192.0.2.1"), 7400,
                                   appserver::Channel::LoopbackTcp);
    });
    errorOf(Error::Kind::Refused, [] {
        appserver::connectRemote(QStringLiteral("tcp"), QStringLiteral("192.0.2.1:7400"), {});
    });
    EXPECT_LT(clock.elapsed(), 1000); // refused without trying to connect
}

TEST_F(TransportTest, ConnectRemoteReadsTheSignOnArguments) {
    errorOf(Error::Kind::Refused, [] {
        appserver::connectRemote(QStringLiteral("dcom"), QStringLiteral("127.0.0.1:7400"), {});
    });
    // Each text fails for its own reason: no port, port 0, a port above 65535, no host, and a port
    // that is not a number. They are refused as arguments, before a daemon has even been started.
    for (const char* server : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", ":7400", "a:b"})
        errorOf(Error::Kind::Refused, [&] {
            appserver::connectRemote(QStringLiteral("tls"), QString::fromLatin1(server), {});
        });

    startDaemon();
    // connectRemote takes no certificate argument, so the authority reaches it through the
    // environment. The variable has to be set before the call, and it is removed afterwards so
    // that later tests do not inherit it.
    qputenv("QUENDAL_APPSERVER_CA", testCertificate().certificate.toUtf8());
    // The channel is written in capitals here and in lower case below: its case does not matter.
    // The last argument also varies, the database here and an empty text below, and both sign on.
    const auto server = appserver::connectRemote(
        QStringLiteral("TLS"), QStringLiteral("localhost:%1").arg(daemon.port()), database);
    qunsetenv("QUENDAL_APPSERVER_CA");
    EXPECT_EQ(server->signOn({QStringLiteral("ANA"), kPassword, 2}).company, 2);
    ASSERT_EQ(daemon.stop(), 0);

    DaemonProcess plain;
    ASSERT_TRUE(plain.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                             QStringLiteral("0"), QStringLiteral("--insecure-tcp")}));
    const auto local = appserver::connectRemote(
        QStringLiteral("tcp"), QStringLiteral("localhost:%1").arg(plain.port()), QString());
    EXPECT_EQ(local->signOn({QStringLiteral("ANA"), kPassword, 1}).user, QStringLiteral("ANA"));
}

TEST_F(TransportTest, FrameOverTheMaximumIsRefusedAndTheConnectionClosed) {
    startDaemon({QStringLiteral("--max-frame"), QStringLiteral("4096")}, false);
    RawClient client(daemon.port());
    client.send(hello());
    const auto greeting = client.receive();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(protocol::decodeServerHello(*greeting).maxFrame, 4096);

    // A frame starts with its body's length as a 32-bit big-endian number. 4097 is the smallest
    // length over the limit of 4096, so this also pins the boundary. The daemon must decide from
    // the header alone: if it waited for the body, no refusal would ever come.
    QByteArray header(protocol::frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(4097), header.data());
    client.send(header); // the body never needs to arrive
    const auto refusal = client.receive();
    ASSERT_TRUE(refusal);
    const protocol::Reply reply = protocol::decodeReply(*refusal);
    // Id 0 marks a reply that answers no particular request. The body was never read, so the
    // daemon cannot know a request's id.
    EXPECT_EQ(reply.id, 0u);
    ASSERT_TRUE(reply.failure);
    EXPECT_EQ(reply.failure->kind, Error::Kind::Refused);
    EXPECT_TRUE(reply.failure->message.contains(QLatin1String("4096")));
    // With the announced body unread there is no known start for a next frame, so the connection
    // cannot go on after the refusal.
    EXPECT_TRUE(client.closed());
}

TEST_F(TransportTest, ProtocolViolationsAreAnsweredAndTheConnectionClosed) {
    startDaemon({}, false);
    // This request is complete, deadline included, so in its case the missing hello is the sole
    // thing wrong with it.
    const protocol::Request request{1, protocol::Operation::Open, std::chrono::seconds(1), {}};
    const protocol::Request withoutDeadline{2, protocol::Operation::Open, {}, {}};
    // The second argument is the maximum that toFrame may produce. 1 << 20 is 1,048,576 bytes, far
    // above what these small messages need, so the limit plays no part in this test.
    const QByteArray helloFrame = protocol::toFrame(hello(), 1 << 20);
    const struct {
        const char* what;
        QList<QByteArray> frames;
    } cases[] = {
        {"a request before the hello", {protocol::toFrame(protocol::encode(request), 1 << 20)}},
        {"another protocol version", {protocol::toFrame(hello(99), 1 << 20)}},
        {"bytes that are not CBOR", {QByteArray::fromHex("00000003ffffff")}},
        {"a request without a deadline",
         {helloFrame, protocol::toFrame(protocol::encode(withoutDeadline), 1 << 20)}},
        {"a hello after the hello", {helloFrame, helloFrame}},
    };
    // Each case needs a connection of its own, since the violation ends with the daemon closing
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(daemon.port());
        std::optional<QByteArray> answer;
        // Each frame gets an answer, and just the last one is kept. With two hellos, the first
        // answer is the server's greeting, and the refusal of the second replaces it.
        for (const QByteArray& frame : c.frames) {
            client.send(frame);
            answer = client.receive();
            ASSERT_TRUE(answer);
        }
        const protocol::Reply reply = protocol::decodeReply(*answer);
        // Id 0 even for the request that carries id 2: a violation is charged to the connection,
        // not to the request. Its kind is Transport, while an oversized frame is answered with
        // Refused.
        EXPECT_EQ(reply.id, 0u);
        ASSERT_TRUE(reply.failure);
        EXPECT_EQ(reply.failure->kind, Error::Kind::Transport);
        EXPECT_TRUE(client.closed());
    }
}

// The hello of the clients of the protocol's first version, byte for byte: a CBOR map of its
// type, version 1 and an empty alias. Such a client reads the refusal as it reads any error
// in place of the hello.
TEST_F(TransportTest, ClientOfTheFirstVersionIsToldWhichVersionsDiffer) {
    startDaemon({}, false);
    RawClient client(daemon.port());
    // Sent as fixed bytes and not through hello(1), so a later change to the encoder cannot alter
    // what this old client says.
    client.send(QByteArray::fromHex("0000001ca36474797065656865"
                                    "6c6c6f6776657273696f6e0165616c69617360"));
    const auto answer = client.receive();
    ASSERT_TRUE(answer);
    // Read by key from the plain CBOR map, as the old client would, and not with today's decoder.
    // These key names and texts must therefore stay as they are.
    const QCborMap refusal = QCborValue::fromCbor(*answer).toMap();
    EXPECT_EQ(refusal.value(QStringLiteral("type")).toString(), QStringLiteral("error"));
    // The default of -1 makes a missing id fail the comparison. With the usual default of 0 it
    // would pass unnoticed.
    EXPECT_EQ(refusal.value(QStringLiteral("id")).toInteger(-1), 0);
    EXPECT_EQ(refusal.value(QStringLiteral("kind")).toString(), QStringLiteral("transport"));
    // The whole sentence is compared and holds both version numbers, so raising the protocol
    // version means changing the 2 here.
    EXPECT_EQ(refusal.value(QStringLiteral("message")).toString(),
              QStringLiteral("Este programa usa la versión 1 del protocolo y el servidor de "
                             "aplicaciones la versión 2; instale la versión del programa que "
                             "corresponde al servidor."));
    EXPECT_TRUE(client.closed());
}

} // namespace
