#include "Clients.h"

#include "ServedDatabases.h"

#include "Measure.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kGeneral = QStringLiteral("DtsPGeneral");

bool selectOne(appserver::AppServer& server) {
    const appserver::ResultSet result =
        server.open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {});
    return result.rows.size() == 1 && result.rows[0].value(0).toInt() == 1;
}

} // namespace

double readsPerSecond(quint16 port, int clients, std::chrono::milliseconds duration) {
    std::latch ready(clients + 1);
    std::atomic<bool> stop = false, wrong = false;
    std::atomic<qint64> reads = 0;
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&] {
            const auto server = ServedDatabases::signedOn(port, false);
            ready.arrive_and_wait();
            qint64 done = 0;
            while (!stop) {
                const appserver::ResultSet result =
                    server->open(kServer, kGeneral,
                                 QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                                "ORDER BY COD_EMPL, COD_PREN LIMIT 10"),
                                 {});
                wrong = wrong || result.rows.size() != 10;
                ++done;
            }
            reads += done;
        });
    ready.arrive_and_wait();
    const double ms = bench::elapsedMs([&] {
        std::this_thread::sleep_for(duration);
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
    });
    return wrong ? -1 : double(reads) * 1000.0 / ms;
}

Latency victimLatency(quint16 port, int samples, const QString& slow) {
    std::atomic<bool> stop = false;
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
    stop = true;
    if (hog.joinable())
        hog.join();
    std::sort(ms.begin(), ms.end());
    if (!right)
        return {-1, -1};
    return {bench::median(ms), ms[std::size_t(double(ms.size() - 1) * 0.99)]};
}
