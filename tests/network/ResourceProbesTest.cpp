// Statements that ask the engine for much memory, run on every worker one address may hold at
// once: the daemon's peak stays within bounds, and each statement is answered, or refused with
// a message that says why.
#include "EngineDaemons.h"

#include <QFile>
#include <QThread>

#include <cstdio>
#include <thread>

using appserver::Error;

// Puts the daemon under its heaviest load by running as many clients as it has workers, each
// sending the same costly statements three times over, and then reads the process's memory from
// /proc. The threads gather the refusal messages in one list under a mutex, and the main thread
// examines it after joining them. The engine parameter selects both the statements and the wording
// expected of a refusal.
const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

namespace {

// A line of /proc/PID/status in KiB ("VmHWM").
qint64 statusKiB(qint64 pid, const QByteArray& key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For a line such as "VmHWM:   123456 kB" the key and colon are cut off, the rest is trimmed
    // and the first word gives 123456. Matching the colon too keeps a key from finding a longer
    // name. The result is -1 if the file cannot be opened or has no such line.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class ResourceProbesTest : public EngineDaemons {
protected:
    QStringList probes() const {
        // For SQLite, which computes inside the daemon: a join of 60,000,000 bytes, one row of
        // four blobs with 32,000,000 together, an aggregate over 100 blobs of 1,000,000, and a
        // single value of 12,000,000.
        if (GetParam() == Engine::Sqlite)
            return {
                QStringLiteral("SELECT length(zeroblob(30000000) || zeroblob(30000000)) AS N"),
                QStringLiteral("SELECT zeroblob(8000000) AS A, zeroblob(8000000) AS B, "
                               "zeroblob(8000000) AS C, zeroblob(8000000) AS D"),
                QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C "
                               "WHERE X < 100) SELECT length(group_concat(zeroblob(1000000))) "
                               "AS N FROM C"),
                QStringLiteral("SELECT zeroblob(12000000) AS B"),
            };
        // The first three build 100,000,000 bytes or more but return just a number or one short
        // text, so the weight stays with the PostgreSQL server. The last must itself travel
        // through the daemon.
        return {
            QStringLiteral("SELECT length(repeat('x', 100000000) || repeat('x', 100000000)) AS N"),
            QStringLiteral("SELECT length(string_agg(repeat('x', 1000000), '')) AS N FROM "
                           "generate_series(1, 100)"),
            QStringLiteral("SELECT repeat('x', 1000) AS T FROM generate_series(1, 300000) "
                           "ORDER BY 1 DESC LIMIT 1"),
            QStringLiteral("SELECT repeat('x', 12000000) AS T"),
        };
    }
};

TEST_P(ResourceProbesTest, EveryWorkerOfOneAddressProbingKeepsTheDaemonWithinItsMemory) {
    addUser(QStringLiteral("HOG"));
    const int workers = QThread::idealThreadCount();
    const quint16 port = startDaemon({QStringLiteral("--workers"), QString::number(workers)});
    const qint64 pid = daemons.back().pid();
    const QStringList statements = probes();
    // Taken before a client connects, as the base figure for the printed report.
    const qint64 idleKiB = statusKiB(pid, "VmRSS");
    QStringList refusals;
    std::mutex mutex;
    std::vector<std::thread> clients;
    // The client number is captured by value because the loop changes it while the threads run.
    // Odd numbers sign on as HOG and even ones as ANA, so four workers serve two of each.
    for (int client = 0; client < workers; ++client)
        clients.emplace_back([&, client] {
            const auto prober =
                signedOn(port, false, client % 2 ? QStringLiteral("HOG") : QStringLiteral("ANA"));
            prober->setCallTimeout(std::chrono::seconds(30));
            for (int round = 0; round < 3; ++round)
                for (const QString& probe : statements) {
                    try {
                        prober->open(kServer, QStringLiteral("DtsPGeneral"), probe, {});
                    } catch (const Error& error) {
                        EXPECT_EQ(error.kind(), Error::Kind::Refused)
                            << error.message().toStdString();
                        // Held just for the append; locking around open() would make the clients
                        // take turns and remove the load.
                        const std::lock_guard lock(mutex);
                        refusals << error.message();
                    }
                }
        });
    for (std::thread& client : clients)
        client.join();
    // VmHWM is the highest resident size so far, so it can be read after the clients have
    // finished.
    const qint64 peakKiB = statusKiB(pid, "VmHWM");
    // Many clients get the same message; each distinct one is then printed and checked once.
    refusals.removeDuplicates();
    std::printf("%s, %d workers: daemon peak %.1f MiB (goal <= 256 MiB), %.1f MiB before the "
                "probes; refusals:\n  %s\n",
                engineName({GetParam(), 0}).c_str(), workers, double(peakKiB) / 1024.0,
                double(idleKiB) / 1024.0, qPrintable(refusals.join(QStringLiteral("\n  "))));
    std::fflush(stdout);
    EXPECT_LE(peakKiB, 256 * 1024);
    // The client hears why, in the server's words: too much memory on SQLite; on PostgreSQL,
    // whose server computes the values, only the value too large to send.
    const QString why = GetParam() == Engine::Sqlite
                            ? QStringLiteral("La consulta necesita más memoria de la que el "
                                             "servidor de aplicaciones concede a una solicitud")
                            : QStringLiteral("El resultado de la consulta ocupa más de");
    // With no refusal at all, the loop over the messages would pass without checking anything.
    ASSERT_FALSE(refusals.isEmpty());
    for (const QString& refusal : std::as_const(refusals))
        EXPECT_TRUE(refusal.startsWith(why)) << refusal.toStdString();
    // And the daemon serves on.
    EXPECT_EQ(
        signedOn(port)
            ->open(kServer, QStringLiteral("DtsPGeneral"), QStringLiteral("SELECT 1 AS N"), {})
            .rows.size(),
        1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ResourceProbesTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
