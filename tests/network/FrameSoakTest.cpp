// Random and mutated frame sequences, before and after sign-on, against one daemon that must
// stay up and go on serving an honest client. The bulk runs the daemon's own sessions in this
// process, each on one end of a socket pair; then the real daemon process takes a share over
// TLS and over TCP. QUENDAL_SOAK_SEQUENCES sets the bulk's count (a million unless set).
#include "DaemonProcess.h"
#include "RawClient.h"

#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>

#include <configuration/ServedDatabase.h>
#include <network/Daemon.h>
#include <network/DaemonLog.h>
#include <network/Dispatcher.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QtEndian>

#include <linux/sockios.h>
#include <poll.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using appserver::Error;
using appserver::daemon::Daemon;
using appserver::daemon::DaemonConfig;
using appserver::daemon::DatabaseConfig;
using appserver::daemon::Dispatcher;
using appserver::daemon::setLogLevel;
namespace protocol = appserver::protocol;
using protocol::Operation;

namespace {

const QString kUser = QStringLiteral("SOAK");
const QString kSoakPassword = QStringLiteral("Clave-De-Carga-7");
constexpr qint64 kMaxFrame = 64 * 1024;

// Stored with the smallest cost the hash allows, so that a sign-on takes microseconds: the
// sequences after sign-on each sign on first.
void addCheapUser(const DatabaseConfig& database) {
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray password = kSoakPassword.toUtf8();
    ASSERT_EQ(sodium_init() >= 0, true);
    ASSERT_EQ(crypto_pwhash_str_alg(hash, password.constData(), password.size(),
                                    crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                                    crypto_pwhash_ALG_ARGON2ID13),
              0);
    appserver::daemon::openUsers(database)->save(
        {kUser, QString::fromLatin1(hash), QStringLiteral("A"), {1}});
}

QByteArray header(quint32 size) {
    QByteArray bytes(protocol::frameHeaderSize, Qt::Uninitialized);
    qToBigEndian(size, bytes.data());
    return bytes;
}

QByteArray frame(const QCborMap& message) {
    return protocol::toFrame(message, kMaxFrame);
}

QByteArray helloFrame() {
    return frame(protocol::encode(protocol::ClientHello{}));
}

QByteArray signOnFrame(quint64 id) {
    return RawClient::request(id, Operation::SignOn,
                              protocol::encode(appserver::SignOn{kUser, kSoakPassword, 1}));
}

// Makes the sequences: a hello, for a signed-on one also a sign-on that succeeds, then frames
// that are broken, odd or well-formed, in any mix. A sign-on among those is redrawn: refused
// sign-ons would hold every later one back, and guessing is not what this test is about.
class Sequences {
public:
    explicit Sequences(std::uint64_t seed) : random_(seed) {}

    QByteArray next(bool signedOn) {
        QByteArray bytes;
        if (signedOn || chance(7, 8))
            bytes = helloFrame();
        if (signedOn)
            bytes += signOnFrame(1);
        QByteArray hostile;
        for (int frames = 1 + below(3); frames > 0; --frames)
            hostile += hostileFrame(hostile);
        return bytes + hostile;
    }

    int below(int n) { return int(random_() % std::uint64_t(n)); }
    bool chance(int in, int of) { return below(of) < in; }

private:
    // Values of every kind that travels, lists and maps among them.
    static QVariantList everyKind() {
        return {QVariant(),
                true,
                QVariant::fromValue(qint16(-2)),
                7,
                QVariant::fromValue(qlonglong(1) << 40),
                QVariant::fromValue(uchar(9)),
                1.5f,
                -0.25,
                QStringLiteral("Ñandú"),
                QByteArray("\0\x01", 2),
                QDateTime(QDate(2024, 2, 29), QTime(23, 59)),
                QDateTime(QDate(2024, 6, 1), QTime(8, 30), Qt::UTC),
                QVariantList{1, QVariantMap{{QStringLiteral("K"), QStringLiteral("v")}}}};
    }

    QByteArray validRequest() {
        const quint64 id = 1 + random_() % 1000;
        switch (below(6)) {
        case 0:
            return RawClient::request(id, Operation::Open,
                                      protocol::encode(protocol::OpenArguments{
                                          QStringLiteral("QRlEmtal.QRlEmtalDmr"),
                                          QStringLiteral("DtsPGeneral"),
                                          QStringLiteral("SELECT :A AS N"),
                                          {{QStringLiteral("A"), everyKind().value(below(13))}},
                                          below(3)}));
        case 1:
            return RawClient::request(
                id, Operation::Fetch,
                protocol::encode(protocol::CursorArguments{random_() % 4, below(100)}));
        case 2:
            return RawClient::request(
                id, Operation::Release,
                protocol::encode(protocol::CursorArguments{random_() % 4, 0}));
        case 3:
            return RawClient::request(
                id, Operation::Call,
                protocol::encode(protocol::CallArguments{QStringLiteral("QRlEmtal.QRlEmtalDmr"),
                                                         QStringLiteral("NoExiste"), everyKind()}));
        case 4: {
            QVariantMap row;
            for (const QVariant& value : everyKind())
                row.insert(QStringLiteral("C%1").arg(row.size()), value);
            return RawClient::request(id, Operation::Apply,
                                      protocol::encode(protocol::ApplyArguments{
                                          QStringLiteral("QRlEmtal.QRlEmtalDmr"),
                                          QStringLiteral("NoExiste"),
                                          {appserver::ChangeKind::Update, row, row}}));
        }
        default:
            return helloFrame();
        }
    }

    // Changes inside a frame's body that keep its header right, so that they reach the
    // message's decoder: bytes of the value tags, lengths and counts, and runs of continuation
    // bytes where a number is read.
    QByteArray mutatedBody(const QByteArray& frame) {
        QByteArray body = frame.mid(protocol::frameHeaderSize);
        for (int changes = 1 + below(3); changes > 0 && !body.isEmpty(); --changes) {
            const qsizetype at = below(int(body.size()));
            switch (below(4)) {
            case 0:
                body[at] = char(below(40)); // a tag, a small count or a small length
                break;
            case 1:
                body.insert(at, QByteArray(1 + below(12), '\xff'));
                break;
            case 2:
                body.truncate(at);
                break;
            default:
                body[at] = char(0x80 | random_());
            }
        }
        return header(quint32(body.size())) + body;
    }

    QByteArray mutated(QByteArray bytes) {
        for (int changes = 1 + below(4); changes > 0 && !bytes.isEmpty(); --changes) {
            const qsizetype at = below(int(bytes.size()));
            switch (below(4)) {
            case 0:
                bytes[at] = char(random_());
                break;
            case 1:
                bytes[at] = char(bytes[at] ^ char(1 << below(8)));
                break;
            case 2:
                bytes.truncate(at);
                break;
            default:
                bytes.insert(at, char(random_()));
            }
        }
        return bytes;
    }

    QByteArray randomBytes(int most) {
        QByteArray bytes(below(most + 1), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random_());
        return bytes;
    }

    // A frame to follow `before`. A frame cut short takes the bytes after it into its body,
    // so the frames are checked for sign-ons together.
    QByteArray hostileFrame(const QByteArray& before) {
        for (;;) {
            QByteArray bytes;
            switch (below(8)) {
            case 0:
                bytes = QByteArray(4, '\xff');
                break;
            case 1: // over the stranger's limit or the daemon's
                bytes =
                    header(chance(1, 2) ? 8 * 1024 + 1 : quint32(kMaxFrame) + 1) + randomBytes(64);
                break;
            case 2:
                bytes = randomBytes(48);
                break;
            case 3: // a frame around bytes that are no map, or no message
                bytes = randomBytes(32);
                bytes = header(quint32(bytes.size())) + bytes;
                break;
            case 4:
                bytes = validRequest();
                break;
            case 5:
                bytes = mutatedBody(chance(1, 4) ? signOnFrame(2) : validRequest());
                break;
            default:
                bytes = mutated(chance(1, 4) ? signOnFrame(2) : validRequest());
            }
            if (!signsOn(before + bytes))
                return bytes;
        }
    }

    static bool signsOn(const QByteArray& bytes) {
        protocol::FrameReader reader(kMaxFrame);
        reader.append(bytes);
        try {
            while (const std::optional<QByteArray> message = reader.next())
                if (protocol::decodeRequest(*message).operation == Operation::SignOn)
                    return true;
        } catch (const Error&) {
        }
        return false;
    }

    std::mt19937_64 random_;
};

// Bytes the peer has not read yet on a socket pair's end.
int unread(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// Writes `bytes` in pieces, each read by the daemon before the next is written; false once the
// daemon has closed its end.
bool writeInPieces(int fd, const QByteArray& bytes, const std::vector<qsizetype>& cuts) {
    qsizetype from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : bytes.size();
        if (to > from &&
            ::send(fd, bytes.constData() + from, std::size_t(to - from), MSG_NOSIGNAL) != to - from)
            return false;
        from = to;
        for (QElapsedTimer waited; unread(fd) > 0;) {
            if (!waited.isValid())
                waited.start();
            pollfd entry{fd, POLLRDHUP, 0};
            if (::poll(&entry, 1, 0) > 0 || waited.hasExpired(5000))
                return false;
            std::this_thread::yield();
        }
    }
    return true;
}

bool isReplyOrHello(const QByteArray& message) {
    try {
        protocol::decodeReply(message);
        return true;
    } catch (const Error&) {
    }
    try {
        protocol::decodeServerHello(message);
        return true;
    } catch (const protocol::ProtocolError&) {
        return false;
    }
}

// Reads until the daemon closes; what came must be whole frames. False when the daemon keeps
// the connection open for ten seconds after the client has stopped writing.
bool readToTheEnd(int fd, int& malformed) {
    protocol::FrameReader reader(protocol::defaultMaxFrame);
    char buffer[4096];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 10'000) <= 0)
            return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        reader.append(QByteArrayView(buffer, got));
    }
    try {
        while (const std::optional<QByteArray> message = reader.next())
            if (!isReplyOrHello(*message))
                ++malformed;
    } catch (const Error&) {
        ++malformed;
    }
    return true;
}

// A blocking exchange of frames on one end of a socket pair.
std::optional<QByteArray> exchange(int fd, protocol::FrameReader& reader, const QByteArray& bytes) {
    if (::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())
        return std::nullopt;
    char buffer[4096];
    for (;;) {
        if (std::optional<QByteArray> message = reader.next())
            return message;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 5000) <= 0)
            return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return std::nullopt;
        reader.append(QByteArrayView(buffer, got));
    }
}

class FrameSoakTest : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        if (IsSkipped())
            return;
        config.database.file = database;
        config.alias = database;
        config.insecureTcp = true;
        config.port = 0;
        config.maxFrame = kMaxFrame;
        config.maxConnectionsPerAddress = config.maxConnections; // a socket pair has no address
        addCheapUser(config.database);
    }

    // A socket pair whose one end the daemon serves; the other end, the client's.
    int connectInProcess(Daemon& served) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return -1;
        QMetaObject::invokeMethod(
            &served,
            [&served, end = ends[0]] {
                auto* socket = new QTcpSocket;
                if (socket->setSocketDescriptor(end))
                    served.serve(socket);
                else
                    delete socket;
            },
            Qt::QueuedConnection);
        return ends[1];
    }

    // Signs on and opens a result on a fresh connection, within five seconds for each reply.
    bool servesHonestly(Daemon& served) {
        const int fd = connectInProcess(served);
        protocol::FrameReader reader(protocol::defaultMaxFrame);
        const auto hello = exchange(fd, reader, helloFrame());
        const auto signedOnReply = exchange(fd, reader, signOnFrame(1));
        const auto opened =
            exchange(fd, reader,
                     RawClient::request(2, Operation::Open,
                                        protocol::encode(protocol::OpenArguments{
                                            kServer, QStringLiteral("DtsPGnEmpre"), {}, {}, 0})));
        ::close(fd);
        return hello && signedOnReply && !protocol::decodeReply(*signedOnReply).failure && opened &&
               !protocol::decodeReply(*opened).failure;
    }

    DaemonConfig config;
};

struct Tally {
    std::atomic<int> stuck = 0;     // connections the daemon did not close
    std::atomic<int> malformed = 0; // replies that were no frames
    std::atomic<int> unserved = 0;  // honest exchanges that failed
};

// Runs `client` on `count` threads at once.
void onThreads(int count, const std::function<void(int)>& client) {
    std::vector<std::thread> threads;
    for (int c = 0; c < count; ++c)
        threads.emplace_back(client, c);
    for (std::thread& thread : threads)
        thread.join();
}

// Daemons on one dispatcher, each on a thread of its own as the daemon is on its main thread:
// a single one would spend the soak making and deleting sessions.
class ServingThreads {
public:
    ServingThreads(int count, const DaemonConfig& config) : dispatcher_(config) {
        for (int i = 0; i < count; ++i) {
            auto& serving = serving_.emplace_back(std::make_unique<Serving>(config, dispatcher_));
            serving->daemon.moveToThread(&serving->thread);
            serving->thread.start();
            QMetaObject::invokeMethod(&serving->daemon, &Daemon::start,
                                      Qt::BlockingQueuedConnection);
        }
    }
    ~ServingThreads() {
        for (auto& serving : serving_) {
            serving->thread.quit();
            serving->thread.wait();
        }
    }

    Daemon& daemon(std::size_t i) { return serving_[i % serving_.size()]->daemon; }

    // Whether every daemon stops within five seconds, which it does once its sessions ended.
    bool stop() {
        std::atomic<int> stopped = 0;
        for (auto& serving : serving_) {
            QObject::connect(&serving->daemon, &Daemon::stopped, &serving->daemon,
                             [&stopped] { ++stopped; });
            QMetaObject::invokeMethod(&serving->daemon, &Daemon::stop);
        }
        for (QDeadlineTimer deadline(5000);
             stopped < int(serving_.size()) && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return stopped == int(serving_.size());
    }

private:
    struct Serving {
        Serving(const DaemonConfig& config, Dispatcher& dispatcher) : daemon(config, dispatcher) {}
        QThread thread;
        Daemon daemon;
    };

    Dispatcher dispatcher_;
    std::vector<std::unique_ptr<Serving>> serving_;
};

TEST_F(FrameSoakTest, RandomAndMutatedSequencesLeaveTheDaemonServing) {
    const long total = qEnvironmentVariableIsSet("QUENDAL_SOAK_SEQUENCES")
                           ? qEnvironmentVariable("QUENDAL_SOAK_SEQUENCES").toLong()
                           : 1'000'000;
    // A few lines for each of a million sessions, and an error line for each broken statement.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const int clients = int(std::clamp(std::thread::hardware_concurrency(), 2U, 16U));
    ServingThreads served(std::max(1, clients / 2), config);
    Tally tally;
    QElapsedTimer clock;
    clock.start();
    onThreads(clients, [&](int c) {
        Sequences sequences(0x5eed0000 + std::uint64_t(c));
        for (long i = c; i < total; i += clients) {
            const QByteArray bytes = sequences.next(i % 2 == 1);
            // Every byte its own read for one in 64; else one cut at a random place.
            std::vector<qsizetype> cuts;
            if (i % 64 == 0)
                for (qsizetype at = 1; at < bytes.size(); ++at)
                    cuts.push_back(at);
            else if (bytes.size() > 1)
                cuts.push_back(1 + sequences.below(int(bytes.size() - 1)));
            const int fd = connectInProcess(served.daemon(std::size_t(i)));
            writeInPieces(fd, bytes, cuts);
            ::shutdown(fd, SHUT_WR);
            int malformed = 0;
            if (!readToTheEnd(fd, malformed))
                ++tally.stuck;
            tally.malformed += malformed;
            ::close(fd);
            if (i % 50'000 == c && !servesHonestly(served.daemon(std::size_t(i))))
                ++tally.unserved;
        }
    });
    const qint64 elapsed = clock.elapsed();
    std::printf("%ld sequences in process, %d clients at once: %lld ms\n", total, clients,
                qint64(elapsed));
    EXPECT_TRUE(servesHonestly(served.daemon(0)));
    EXPECT_EQ(tally.stuck, 0);
    EXPECT_EQ(tally.malformed, 0);
    EXPECT_EQ(tally.unserved, 0);
    EXPECT_TRUE(served.stop()); // every session has ended
    setLogLevel(QStringLiteral("info"));
}

// A loopback address of its own for each of many connections: closed by the client first, they
// wait out their time there, each address with ports of its own.
QHostAddress sourceAddress(int i) {
    return QHostAddress(quint32(0x7f000000) | quint32(1 + (i >> 16) % 254) << 16 |
                        quint32((i >> 8) & 0xff) << 8 | quint32(2 + (i & 0x7f)));
}

// The real daemon, over TLS and over TCP: fewer sequences, since each costs a connection of
// its own, and a TLS handshake.
class FrameSoakProcessTest : public FrameSoakTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameSoakProcessTest, RandomAndMutatedSequencesLeaveTheDaemonServing) {
    const bool overTls = GetParam();
    const int total = overTls ? 2'000 : 10'000;
    startDaemon({QStringLiteral("--max-frame"), QString::number(kMaxFrame),
                 QStringLiteral("--log-level"), QStringLiteral("error")},
                overTls);
    constexpr int clients = 4;
    std::atomic<int> unserved = 0;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            Sequences sequences(0xdae0000 + std::uint64_t(c) + (overTls ? 100 : 0));
            for (int i = c; i < total; i += clients) {
                const QByteArray bytes = sequences.next(i % 2 == 1);
                RawClient client(daemon.port(), overTls, sourceAddress(i));
                if (i % 32 == 0) {
                    for (qsizetype at = 0; at < bytes.size() && client.connected(); ++at)
                        client.send(bytes.mid(at, 1));
                } else {
                    client.send(bytes);
                }
                if (i % 1000 == c &&
                    !RawClient(daemon.port(), overTls).signOn({kUser, kSoakPassword, 1}))
                    ++unserved;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unserved, 0);
    EXPECT_FALSE(signedOn()->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());
    EXPECT_EQ(daemon.stop(), 0) << daemon.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, FrameSoakProcessTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "tls" : "tcp"; });

} // namespace
