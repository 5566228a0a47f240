// The daemon under load, on SQLite and on PostgreSQL: 64 clients updating the same few rows at
// once lose no change, double none, and every refusal is the conflict message; and a user who
// runs statements to their deadline on every connection allowed leaves the workers another
// user needs.
#include "ConflictingWrites.h"
#include "EngineDaemons.h"

#include <QThread>

#include <atomic>
#include <cstdio>
#include <latch>
#include <thread>

namespace {

using appserver::Error;

class LoadTest : public EngineDaemons {
protected:
    double honestP99BesideAHog(quint16 port, int hogConnections, const QString& endless);
};

TEST_P(LoadTest, SixtyFourClientsUpdatingTheSameRowsLoseAndDoubleNothing) {
    const quint16 port = startDaemon();
    const auto direct = this->direct();
    const QList<QVariantMap> rows = contestedRows(*direct, 16);
    constexpr int clients = 64, updates = 1000;
    const WriteCounts counts =
        updateConcurrently(rows, clients, updates, [&](int) { return signedOn(port); });
    expectNothingLostOrDoubled(*direct, rows, counts, qint64(clients) * updates);
}

// The p99 of an honest user's SELECT 1, in milliseconds, while HOG runs statements to their
// deadline on every other connection its address may open.
double LoadTest::honestP99BesideAHog(quint16 port, int hogConnections, const QString& endless) {
    const QString server = QStringLiteral("QRlEmtal.QRlEmtalDmr");
    const QString general = QStringLiteral("DtsPGeneral");
    std::atomic<bool> stop = false;
    std::atomic<int> deadlines = 0;
    std::latch hogsSignedOn(hogConnections);
    std::vector<std::thread> hogs;
    for (int i = 0; i < hogConnections; ++i)
        hogs.emplace_back([&] {
            const auto hog = signedOn(port, false, QStringLiteral("HOG"));
            hog->setCallTimeout(std::chrono::seconds(2));
            hogsSignedOn.count_down();
            while (!stop) {
                try {
                    hog->open(server, general, endless, {});
                } catch (const Error& error) {
                    EXPECT_EQ(error.kind(), Error::Kind::Timeout) << error.message().toStdString();
                    ++deadlines;
                }
            }
        });
    const auto honest = signedOn(port);
    hogsSignedOn.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // every hog's call is in
    std::vector<double> ms;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(honest->open(server, general, QStringLiteral("SELECT 1 AS N"), {}).rows.size(),
                  1);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    const int deadlinesWhileSampled = deadlines;
    stop = true;
    for (std::thread& hog : hogs)
        hog.join();
    // Each hog's call ran, or waited, to its deadline while the honest user's were timed.
    EXPECT_GE(deadlinesWhileSampled, hogConnections);
    std::sort(ms.begin(), ms.end());
    return ms[std::size_t(double(ms.size() - 1) * 0.99)];
}

TEST_P(LoadTest, AUserRunningStatementsToTheirDeadlineOnEveryConnectionHoldsUpNobodyElse) {
    addUser(QStringLiteral("HOG"));
    const QString endless = GetParam() == Engine::Sqlite
                                ? QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL "
                                                 "SELECT X + 1 FROM C) SELECT COUNT(*) FROM C")
                                : QStringLiteral("SELECT pg_sleep(60)");
    // Few connections per address, so that the hog's sign-ons, checked one at a time, are
    // quick; the honest user's comes from the same address.
    constexpr int perAddress = 24;
    for (const int workers : {QThread::idealThreadCount(), 4}) {
        const quint16 port = startDaemon({QStringLiteral("--workers"), QString::number(workers),
                                          QStringLiteral("--max-connections-per-address"),
                                          QString::number(perAddress)});
        const double p99 = honestP99BesideAHog(port, perAddress - 1, endless);
        std::printf("%s, %d workers: an honest SELECT 1 beside %d connections running to their "
                    "deadline: p99 %.1f ms (goal <= 50 ms)\n",
                    engineName({GetParam(), 0}).c_str(), workers, perAddress - 1, p99);
        std::fflush(stdout);
        // Far above the goal, so that a busy machine never fails it; without shares the
        // honest user waits for the hog's statements, for seconds.
        EXPECT_LT(p99, 500) << workers << " workers";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LoadTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
