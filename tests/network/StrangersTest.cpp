// What the daemon grants a connection that has not signed on: a few seconds for the TLS
// handshake and the hello, small frames, a place within the connection caps; and how it slows
// down password guessing and clients that never read their replies.
#include "DaemonProcess.h"
#include "RawClient.h"

#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using appserver::Error;
namespace protocol = appserver::protocol;

namespace {

// A connection that sends nothing, from a loopback address of its own choosing.
class SilentSocket {
public:
    SilentSocket(const char* from, quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in daemon{};
        daemon.sin_family = AF_INET;
        daemon.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &daemon.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&daemon), sizeof daemon) == 0;
    }
    ~SilentSocket() { ::close(fd_); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool connected() const { return connected_; }
    // Whether the daemon has closed it, waiting up to `ms` for that.
    bool closedByDaemon(int ms) const {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, ms) <= 0)
            return false;
        char byte = 0;
        return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

// Room for `count` more descriptors in this process.
void allowDescriptors(rlim_t count) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min(limit.rlim_max, std::max(limit.rlim_cur, count + 256));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::vector<std::unique_ptr<SilentSocket>> openSilent(const char* from, int count, quint16 port) {
    std::vector<std::unique_ptr<SilentSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<SilentSocket>(from, port));
        EXPECT_TRUE(sockets.back()->connected()) << from << " #" << i;
    }
    return sockets;
}

class StrangersTest : public DaemonFixture {};

TEST_F(StrangersTest, HonestClientIsServedWhileAThousandSilentSocketsAreOpen) {
    allowDescriptors(1100);
    startDaemon(); // TLS: every silent socket is a handshake that never starts
    std::vector<std::unique_ptr<SilentSocket>> silent;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (auto& socket : openSilent(from, 250, daemon.port()))
            silent.push_back(std::move(socket));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the daemon has taken them

    QElapsedTimer clock;
    clock.start();
    const auto honest = connect();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(honest->signOn({QStringLiteral("ANA"), kPassword, 1}).user, QStringLiteral("ANA"));
    EXPECT_FALSE(silent.front()->closedByDaemon(0));

    // Five seconds after they came, the daemon has closed every one of them.
    const int waited = int(clock.elapsed());
    EXPECT_TRUE(silent.front()->closedByDaemon(std::max(0, 6'000 - waited)));
    const auto stillOpen = std::count_if(silent.begin(), silent.end(),
                                         [](const auto& s) { return !s->closedByDaemon(1000); });
    EXPECT_EQ(stillOpen, 0);
    EXPECT_FALSE(honest->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());
}

TEST_F(StrangersTest, FullCapsMakeRoomByDroppingTheOldestStrangers) {
    startDaemon({QStringLiteral("--max-connections"), QStringLiteral("6"),
                 QStringLiteral("--max-connections-per-address"), QStringLiteral("4")},
                false);
    const auto signedOnFirst = signedOn(); // from 127.0.0.1, never dropped
    const auto fromTwo = openSilent("127.0.0.2", 6, daemon.port());
    // The address's cap of four made the first two leave.
    EXPECT_TRUE(fromTwo[0]->closedByDaemon(2000));
    EXPECT_TRUE(fromTwo[1]->closedByDaemon(2000));
    EXPECT_FALSE(fromTwo[2]->closedByDaemon(300));
    // Six in all: the seventh connection pushes out the oldest stranger.
    const auto fromThree = openSilent("127.0.0.3", 2, daemon.port());
    EXPECT_TRUE(fromTwo[2]->closedByDaemon(2000));
    EXPECT_FALSE(fromTwo[3]->closedByDaemon(300));
    EXPECT_FALSE(
        signedOnFirst->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());
}

TEST_F(StrangersTest, FramesBeforeSignOnAreSmall) {
    startDaemon({}, false);
    const auto frameHeader = [](quint32 size) {
        QByteArray header(protocol::frameHeaderSize, Qt::Uninitialized);
        qToBigEndian(size, header.data());
        return header;
    };
    RawClient stranger(daemon.port());
    stranger.send(protocol::encode(protocol::ClientHello{}));
    ASSERT_TRUE(stranger.receive());
    stranger.send(frameHeader(8 * 1024 + 1)); // the body never needs to arrive
    const auto refusal = stranger.receive();
    ASSERT_TRUE(refusal);
    const protocol::Reply reply = protocol::decodeReply(*refusal);
    ASSERT_TRUE(reply.failure);
    EXPECT_TRUE(reply.failure->message.contains(QLatin1String("8192")))
        << reply.failure->message.toStdString();
    EXPECT_TRUE(stranger.closed());

    // Signed on, the daemon's maximum applies.
    const QString longStatement =
        QStringLiteral("SELECT 1 AS N") + QString(30'000, QLatin1Char(' '));
    EXPECT_EQ(
        signedOn()->open(kServer, QStringLiteral("DtsPGeneral"), longStatement, {}).rows.size(), 1);
}

TEST_F(StrangersTest, RefusedSignOnsSlowTheNextAttemptsUntilOneSucceeds) {
    startDaemon({}, false);
    const auto attempt = [&](const QString& user, const QString& password) {
        QElapsedTimer clock;
        clock.start();
        try {
            connect()->signOn({user, password, 1});
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), Error::Kind::Auth);
        }
        return clock.elapsed();
    };
    const QString wrong = QStringLiteral("adivinanza-%1");
    // Another user's refusal does not hold ANA back.
    attempt(QStringLiteral("NADIE"), wrong.arg(0));
    EXPECT_LT(attempt(QStringLiteral("ANA"), kPassword), 3000);
    // Three refusals in a row, 0.25 s and then 1 s apart: the fourth attempt waits 4 s after
    // the third.
    for (int i = 1; i <= 3; ++i)
        attempt(QStringLiteral("ANA"), wrong.arg(i));
    EXPECT_GE(attempt(QStringLiteral("ANA"), kPassword), 3500);
    // That success made a fresh start.
    EXPECT_LT(attempt(QStringLiteral("ANA"), wrong.arg(4)), 3000);

    ASSERT_EQ(daemon.stop(), 0);
    const QString log = daemon.output();
    EXPECT_TRUE(log.contains(QStringLiteral("Inicio de sesión rechazado desde 127.0.0.1:")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("para el usuario NADIE")));
    EXPECT_TRUE(log.contains(QLatin1String("para el usuario ANA")));
    EXPECT_FALSE(log.contains(QLatin1String("adivinanza"))) << log.toStdString();
    EXPECT_FALSE(log.contains(kPassword));
}

TEST_F(StrangersTest, AcceptingResumesOnceDescriptorsAreFreeAgain) {
    daemon.limitDescriptors(128);
    startDaemon({QStringLiteral("--workers"), QStringLiteral("2")});
    {
        const auto many = openSilent("127.0.0.2", 200, daemon.port()); // the kernel takes all
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    // Closed by the client; the daemon takes the ones left in its backlog as descriptors free.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    QElapsedTimer clock;
    clock.start();
    try {
        EXPECT_EQ(connect()->signOn({QStringLiteral("ANA"), kPassword, 1}).user,
                  QStringLiteral("ANA"));
    } catch (const Error& error) {
        FAIL() << error.message().toStdString() << "\n" << daemon.output().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 5000);

    // The pause's warning is not asserted: in some runs the daemon's listener waits out the
    // shortage without accept() ever reporting it.
    EXPECT_EQ(daemon.stop(), 0) << daemon.output().toStdString();
}

TEST_F(StrangersTest, ConnectionThatDoesNotSignOnIsClosedAfterTheGrace) {
    startDaemon({QStringLiteral("--sign-on-grace"), QStringLiteral("1000")}, false);
    RawClient greeted(daemon.port());
    greeted.send(protocol::encode(protocol::ClientHello{}));
    ASSERT_TRUE(greeted.receive());
    const auto user = signedOn();
    QElapsedTimer clock;
    clock.start();
    // Not within the hello's five seconds; after the grace, with the reason.
    EXPECT_FALSE(greeted.receive());
    EXPECT_GE(clock.elapsed(), 5'000);
    const auto refusal = greeted.receive();
    EXPECT_LT(clock.elapsed(), 8'000);
    ASSERT_TRUE(refusal);
    const protocol::Reply reply = protocol::decodeReply(*refusal);
    ASSERT_TRUE(reply.failure);
    EXPECT_EQ(reply.failure->message, QStringLiteral("No se inició sesión a tiempo."));
    EXPECT_TRUE(greeted.closed());
    EXPECT_FALSE(user->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());
}

// The daemon's resident memory, in KiB.
qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

TEST_F(StrangersTest, ClientThatDoesNotReadItsRepliesStopsBeingRead) {
    startDaemon({QStringLiteral("--workers"), QStringLiteral("1")}, false);
    RawClient client(daemon.port());
    ASSERT_TRUE(client.signOn({QStringLiteral("ANA"), kPassword, 1}));
    // Requests answered with 2,000 rows, about 100 KB each.
    const QByteArray manyRows = protocol::encode(
        protocol::OpenArguments{kServer,
                                QStringLiteral("DtsPGeneral"),
                                QStringLiteral("SELECT A.* FROM RL_EMTAL A, RL_EMTAL B LIMIT 2000"),
                                {}});
    quint64 sent = 1, received = 1;
    const auto exchange = [&](quint64 requests) {
        QByteArray burst;
        for (quint64 i = 0; i < requests; ++i)
            burst += RawClient::request(++sent, protocol::Operation::Open, manyRows);
        client.send(burst);
        EXPECT_EQ(client.unsentAfter(5000), 0);
    };
    const auto readAll = [&] {
        while (received < sent) {
            const auto reply = client.receive();
            ASSERT_TRUE(reply) << received;
            ASSERT_EQ(protocol::decodeReply(*reply).id, ++received);
        }
    };
    exchange(20); // the worker's caches fill up
    readAll();
    const qint64 before = residentKiB(daemon.pid());
    // 1,000 replies would take 100 MB, far more than the sockets' buffers hold.
    exchange(1000);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_LT(residentKiB(daemon.pid()) - before, 16 * 1024) << "KiB more";
    readAll();
}

} // namespace
