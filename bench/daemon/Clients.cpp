#include "Clients.h"

#include "ServedDatabases.h"

#include "Measure.h"

#include <appserver/LocalTimeZone.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kGeneral = QStringLiteral("DtsPGeneral");

// Checks the value as well as timing the trip, so a fast but wrong answer spoils the result.
bool selectOne(appserver::AppServer& server) {
    const appserver::ResultSet result =
        server.open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {});
    return result.rows.size() == 1 && result.rows[0].value(0).toInt() == 1;
}

// Clients that run together start at one instant of the wall clock, which every process of the
// machine shares, and each says when it really started and stopped: a "go" written to a pipe
// reaches each client only when the loop gets to it, which once measured the clients one after
// another.
constexpr auto kStartAhead = std::chrono::milliseconds(300);
// How far a client's first or last read may lie from the step's start and end.
constexpr auto kTolerance = std::chrono::milliseconds(50);

qint64 epochMs(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

struct ReaderCount {
    qint64 reads = -1;
    qint64 startLagMs = 0; // from the planned start to its first read
    qint64 endLagMs = 0;   // from the planned end to the end of its last read
    qint64 cpuUs = 0;      // processor time from its first read to its last
};

ReaderCount readCount(QProcess& reader) {
    const QList<QByteArray> fields = reader.readAll().simplified().split(' ');
    if (fields.size() != 4)
        return {};
    return {fields[0].toLongLong(), fields[1].toLongLong(), fields[2].toLongLong(),
            fields[3].toLongLong()};
}

qint64 ownCpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) { return qint64(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// What the kernel counts in clock ticks: a process's processor time, all its threads, and the
// time every core of the machine was idle.
double ticksToUs(qint64 ticks) {
    return double(ticks) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

qint64 processTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's name, which may hold spaces, in parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int userTime = 11; // utime and stime, fields 14 and 15 counted from the pid
    return fields.size() > userTime + 1
               ? fields[userTime].toLongLong() + fields[userTime + 1].toLongLong()
               : 0;
}

qint64 idleTicks() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readLine().simplified().split(' '); // "cpu user ..."
    return fields.size() > 5 ? fields[4].toLongLong() + fields[5].toLongLong() : 0; // idle, iowait
}

} // namespace

// Each client is a process of its own, as every clerk's is: what clients of one process share
// (Qt's and the C library's process-wide locks) does not count against the daemon.
Throughput readsPerSecond(quint16 port, qint64 daemonPid, int clients,
                          std::chrono::milliseconds duration) {
    std::vector<std::unique_ptr<QProcess>> readers;
    for (int client = 0; client < clients; ++client) {
        auto& reader = readers.emplace_back(std::make_unique<QProcess>());
        reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader->start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(readerOption), QString::number(port),
                       QString::number(duration.count()),
                       QString::number(client % ServedDatabases::clerks)});
    }
    bool wrong = false;
    for (const auto& reader : readers) // signed on and waiting for the start
        wrong =
            !reader->waitForReadyRead(30'000) || reader->readLine().trimmed() != "ready" || wrong;
    const auto start = std::chrono::system_clock::now() + kStartAhead;
    const QByteArray go = QByteArray::number(epochMs(start)) + '\n';
    for (const auto& reader : readers) {
        reader->write(go);
        wrong = !reader->waitForBytesWritten(1000) || wrong;
    }
    std::this_thread::sleep_until(start);
    const qint64 daemonBefore = processTicks(daemonPid);
    const qint64 idleBefore = idleTicks();
    std::this_thread::sleep_until(start + duration);
    const qint64 daemonTicks = processTicks(daemonPid) - daemonBefore;
    const qint64 idle = idleTicks() - idleBefore;
    qint64 reads = 0;
    qint64 worstLagMs = 0;
    qint64 clientCpuUs = 0;
    for (const auto& reader : readers) {
        wrong =
            !reader->waitForFinished(duration.count() + 30'000) || reader->exitCode() != 0 || wrong;
        const ReaderCount count = readCount(*reader);
        wrong = count.reads < 0 || wrong;
        reads += count.reads;
        clientCpuUs += count.cpuUs;
        worstLagMs = std::max({worstLagMs, std::abs(count.startLagMs), std::abs(count.endLagMs)});
    }
    if (worstLagMs > kTolerance.count()) {
        std::fprintf(stderr,
                     "%d clients did not run together: one started or stopped %lld ms away "
                     "from the step's instants\n",
                     clients, static_cast<long long>(worstLagMs));
        wrong = true;
    }
    const double perRead = reads > 0 ? 1.0 / double(reads) : 0;
    const double durationUs = double(duration.count()) * 1000.0;
    return {wrong ? -1 : double(reads) * 1000.0 / double(duration.count()),
            ticksToUs(daemonTicks) * perRead, double(clientCpuUs) * perRead,
            ticksToUs(idle) / durationUs};
}

int runReader(quint16 port, std::chrono::milliseconds duration, int clerk) {
    appserver::nameLocalTimeZone(); // as the host does at start-up
    const auto server = ServedDatabases::signedOn(port, false, clerk);
    std::printf("ready\n");
    std::fflush(stdout);
    char go[32];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    using Clock = std::chrono::system_clock;
    const Clock::time_point start{std::chrono::milliseconds(std::atoll(go))};
    const Clock::time_point end = start + duration;
    std::this_thread::sleep_until(start);
    const qint64 cpuBefore = ownCpuUs();
    const Clock::time_point first = Clock::now();
    Clock::time_point last = first;
    qint64 done = 0;
    while (last < end) {
        const appserver::ResultSet result =
            server->open(kServer, kGeneral,
                         QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                        "ORDER BY COD_EMPL, COD_PREN LIMIT 10"),
                         {});
        if (result.rows.size() != 10)
            return 1;
        last = Clock::now();
        if (last <= end)
            ++done;
    }
    const qint64 cpuUs = ownCpuUs() - cpuBefore;
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(done),
                static_cast<long long>(epochMs(first) - epochMs(start)),
                static_cast<long long>(epochMs(last) - epochMs(end)),
                static_cast<long long>(cpuUs));
    return 0;
}

Latency victimLatency(quint16 port, int samples, const QString& slow) {
    std::atomic<bool> stop = false;
    // Opened by the hog after its sign-on, or at once without a slow statement, so the victim's
    // samples do not overlap the hog's sign-on.
    std::latch slowRunning(1);
    std::thread hog;
    if (!slow.isEmpty())
        hog = std::thread([&] {
            const auto server = ServedDatabases::signedOn(port, false);
            server->setCallTimeout(std::chrono::seconds(1));
            slowRunning.count_down();
            while (!stop) {
                try {
                    server->open(kServer, kGeneral, slow, {});
                } catch (const appserver::Error&) { // its deadline, as meant
                }
            }
        });
    else
        slowRunning.count_down();
    slowRunning.wait();
    const auto victim = ServedDatabases::signedOn(port, false);
    std::vector<double> ms;
    bool right = true;
    for (int i = 0; i < samples; ++i)
        ms.push_back(bench::elapsedMs([&] { right = selectOne(*victim) && right; }));
    // The hog sees this between calls, so the join can last until its current statement reaches
    // the deadline.
    stop = true;
    if (hog.joinable())
        hog.join();
    std::sort(ms.begin(), ms.end());
    if (!right)
        return {-1, -1};
    // The index is rounded down: for 200 samples 199 * 0.99 = 197.01, so the value at index 197 of
    // the sorted times.
    return {bench::median(ms), ms[std::size_t(double(ms.size() - 1) * 0.99)]};
}
