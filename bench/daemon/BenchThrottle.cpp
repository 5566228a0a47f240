// bench_throttle: password guessing against the daemon's sign-on throttle, on SQLite.
// - a spray: 60 user codes guessed from one address on 64 connections at once (goal: at most
//   0.2 guesses checked a second for the address);
// - a siege: one user guessed from 64 addresses at once (goal: at most one guess checked in
//   any 30 s after its fifth failure);
// against the baseline, the guesses a second that the password check alone would allow on as
// many threads as the daemon checks passwords. Arguments: the seconds each part lasts (60).
// Exits 1 when a goal is missed or a guess was answered wrong, 2 when the database cannot be
// served.
#include "DaemonRunner.h"
#include "sign-on/Authenticator.h"
#include "sign-on/Passwords.h"
#include "sign-on/SqliteUserDirectory.h"

#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>
#include <db/DemoData.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace protocol = appserver::protocol;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kConnections = 64;
const QString kWrong = QStringLiteral("Usuario o contraseña incorrectos.");
const QString kThrottled =
    QStringLiteral("Demasiados intentos de inicio de sesión; vuelva a intentarlo más tarde.");

std::atomic<bool> wrong = false;

// One guess on a connection of its own from `from`: whether the daemon checked it.
bool guess(quint16 port, const QHostAddress& from, const QString& user) {
    QTcpSocket socket;
    if (!socket.bind(from)) {
        wrong = true;
        return false;
    }
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10'000))
        return false;
    protocol::FrameReader reader(1 << 20);
    const auto receive = [&]() -> std::optional<QByteArray> {
        for (;;) {
            if (auto message = reader.next())
                return message;
            if (!socket.waitForReadyRead(40'000))
                return std::nullopt;
            reader.append(socket.readAll());
        }
    };
    socket.write(protocol::toFrame(protocol::encode(protocol::ClientHello{}), 1 << 20));
    if (!receive())
        return false;
    socket.write(protocol::toFrame(
        protocol::encode(protocol::Request{
            1, protocol::Operation::SignOn, std::chrono::seconds(30),
            protocol::encode(appserver::SignOn{user, QStringLiteral("adivinanza"), 1})}),
        1 << 20));
    const auto reply = receive();
    if (!reply)
        return false;
    const auto failure = protocol::decodeReply(*reply).failure;
    if (!failure || (failure->message != kWrong && failure->message != kThrottled)) {
        std::printf("unexpected answer: %s\n",
                    failure ? qPrintable(failure->message) : "signed on");
        wrong = true;
        return false;
    }
    return failure->message == kWrong;
}

// When each user's guesses were checked, in seconds from the start.
using Checked = std::map<QString, std::vector<double>>;

// `kConnections` clients guessing for `duration`, client `i` from `from(i)`, its k-th guess for
// `user(i, k)`.
template <class From, class User>
Checked guessTogether(quint16 port, std::chrono::seconds duration, From from, User user) {
    const auto start = Clock::now();
    const auto end = start + duration;
    Checked checked;
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int i = 0; i < kConnections; ++i)
        clients.emplace_back([&, i] {
            for (int k = 0; Clock::now() < end; ++k) {
                const QString code = user(i, k);
                if (!guess(port, from(i), code) || Clock::now() >= end)
                    continue;
                const std::lock_guard lock(mutex);
                checked[code].push_back(
                    std::chrono::duration<double>(Clock::now() - start).count());
            }
        });
    for (std::thread& client : clients)
        client.join();
    for (auto& [code, times] : checked)
        std::sort(times.begin(), times.end());
    return checked;
}

int total(const Checked& checked) {
    int guesses = 0;
    for (const auto& entry : checked)
        guesses += int(entry.second.size());
    return guesses;
}

// The most guesses of one user checked within 30 s after its fifth failure. A guess is checked
// a few milliseconds after its turn, as long as the check takes: 0.1 s of that is allowed.
int mostIn30sAfterFive(const Checked& checked) {
    int most = 0;
    for (const auto& [code, times] : checked)
        for (std::size_t first = 5; first < times.size(); ++first) {
            const auto inWindow = std::count_if(times.begin() + long(first), times.end(),
                                                [&](double t) { return t < times[first] + 29.9; });
            most = std::max(most, int(inWindow));
        }
    return most;
}

// The shortest time between a user's guess checked after its fifth failure and the guess
// before it, in seconds; negative when no user had six guesses checked.
double shortestGapAfterFive(const Checked& checked) {
    double shortest = -1;
    for (const auto& [code, times] : checked)
        for (std::size_t next = 5; next < times.size(); ++next) {
            const double gap = times[next] - times[next - 1];
            shortest = shortest < 0 ? gap : std::min(shortest, gap);
        }
    return shortest;
}

// Guesses a second that the password check alone allows on `threads` threads.
double baseline(const QString& database, int threads) {
    std::atomic<int> checks = 0;
    const auto end = Clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> checkers;
    for (int i = 0; i < threads; ++i)
        checkers.emplace_back([&] {
            appserver::daemon::Authenticator authenticator(
                std::make_unique<appserver::daemon::SqliteUserDirectory>(database));
            while (Clock::now() < end) {
                try {
                    authenticator.signOn({QStringLiteral("ANA"), QStringLiteral("adivinanza"), 1});
                    wrong = true;
                } catch (const appserver::Error&) {
                    ++checks;
                }
            }
        });
    for (std::thread& checker : checkers)
        checker.join();
    return checks / 3.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::chrono::seconds duration(argc > 1 ? QByteArray(argv[1]).toInt() : 60);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(database);
    if (runDaemonCommand({QStringLiteral("--database"), database, QStringLiteral("--add-user"),
                          QStringLiteral("ANA"), QStringLiteral("--companies"),
                          QStringLiteral("1")},
                         "Clave-de-Prueba-1\n")
            .exitCode != 0)
        return 2;
    // As many password workers as the daemon starts on this machine.
    const int checkers = std::clamp(QThread::idealThreadCount() / 4, 1, 4);
    const double unthrottled = baseline(database, checkers);
    std::printf("bench_throttle on %d cores, %lld s a part; baseline: the password check alone "
                "allows %.1f guesses/s on %d threads\n",
                QThread::idealThreadCount(), qlonglong(duration.count()), unthrottled, checkers);
    std::fflush(stdout);
    bool missed = false;
    {
        DaemonProcess daemon;
        if (!daemon.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                           QStringLiteral("0"), QStringLiteral("--insecure-tcp")}))
            return 2;
        const Checked spray = guessTogether(
            daemon.port(), duration, [](int) { return QHostAddress(QHostAddress::LocalHost); },
            [](int i, int k) { return QStringLiteral("U%1").arg((i + k * kConnections) % 60); });
        const double rate = total(spray) / double(duration.count());
        missed = rate > 0.2;
        std::printf("spray of 60 users from one address on %d connections: %d guesses checked, "
                    "%.3f guesses/s (goal <= 0.2), %zu users guessed; %.4f times the baseline%s\n",
                    kConnections, total(spray), rate, spray.size(), rate / unthrottled,
                    rate > 0.2 ? " GOAL MISSED" : "");
        std::fflush(stdout);
    }
    {
        DaemonProcess daemon;
        if (!daemon.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                           QStringLiteral("0"), QStringLiteral("--insecure-tcp")}))
            return 2;
        const Checked siege = guessTogether(
            daemon.port(), duration,
            [](int i) { return QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)); },
            [](int, int) { return QStringLiteral("ANA"); });
        const int most = mostIn30sAfterFive(siege);
        const double gap = shortestGapAfterFive(siege);
        missed = missed || most > 1 || gap < 0;
        const double rate = total(siege) / double(duration.count());
        std::printf("siege of one user from %d addresses: %d guesses checked, %.3f guesses/s, "
                    "at most %d in 30 s after the fifth failure (goal <= 1), the shortest gap "
                    "after it %.2f s; %.4f times the baseline%s\n",
                    kConnections, total(siege), rate, most, gap, rate / unthrottled,
                    most > 1 || gap < 0 ? " GOAL MISSED" : "");
    }
    if (wrong)
        std::printf("WRONG RESULTS\n");
    return wrong || missed ? 1 : 0;
}
