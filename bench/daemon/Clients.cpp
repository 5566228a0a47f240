/*
 * Spreads load over one daemon and measures it from the client side. For throughput, the program
 * starts itself again as reader processes and talks to them through their standard streams: each
 * writes "ready", waits for a line, reads until its time is up and prints its count, which the
 * parent adds up. For latency, one client times small statements while a thread with its own
 * connection can keep a slow statement running. The readers are released together, after the last
 * has reported, so process start and sign-on stay outside the measured interval.
 */
#include "Clients.h"

#include "ServedDatabases.h"

#include "Measure.h"

#include <appserver/LocalTimeZone.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

namespace {

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kGeneral = QStringLiteral("DtsPGeneral");

// Checks the value as well as timing the trip, so a fast but wrong answer spoils the result.
bool selectOne(appserver::AppServer& server) {
    const appserver::ResultSet result =
        server.open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {});
    return result.rows.size() == 1 && result.rows[0].value(0).toInt() == 1;
}

} // namespace

// Each client is a process of its own, as every clerk's is: what clients of one process share
// (Qt's and the C library's process-wide locks) does not count against the daemon.
double readsPerSecond(quint16 port, int clients, std::chrono::milliseconds duration) {
    std::vector<std::unique_ptr<QProcess>> readers;
    for (int client = 0; client < clients; ++client) {
        auto& reader = readers.emplace_back(std::make_unique<QProcess>());
        // Standard output stays a pipe, since it carries the protocol; errors go straight to the
        // parent's own stream.
        reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader->start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(readerOption), QString::number(port),
                       QString::number(duration.count())});
    }
    bool wrong = false;
    // `wrong` stands last in the condition so that the wait still runs for the remaining readers
    // after one has failed.
    for (const auto& reader : readers) // signed on and waiting for the start
        wrong =
            !reader->waitForReadyRead(30'000) || reader->readLine().trimmed() != "ready" || wrong;
    for (const auto& reader : readers)
        reader->write("go\n");
    qint64 reads = 0;
    for (const auto& reader : readers) {
        wrong =
            !reader->waitForFinished(duration.count() + 30'000) || reader->exitCode() != 0 || wrong;
        reads += reader->readAll().trimmed().toLongLong();
    }
    // With 5,000 reads in 2,000 ms this gives 2,500 a second.
    return wrong ? -1 : double(reads) * 1000.0 / double(duration.count());
}

int runReader(quint16 port, std::chrono::milliseconds duration) {
    appserver::nameLocalTimeZone(); // as the host does at start-up
    const auto server = ServedDatabases::signedOn(port, false);
    std::printf("ready\n");
    std::fflush(stdout);
    // End of input, as when the parent goes away, ends the reader with code 1 before it reads
    // anything.
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    qint64 done = 0;
    // The clock is checked between reads, so a read begun just before the end still counts.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        const appserver::ResultSet result =
            server->open(kServer, kGeneral,
                         QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                        "ORDER BY COD_EMPL, COD_PREN LIMIT 10"),
                         {});
        if (result.rows.size() != 10)
            return 1;
        ++done;
    }
    std::printf("%lld\n", static_cast<long long>(done));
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
