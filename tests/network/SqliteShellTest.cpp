// The daemon's SQLite file read by the sqlite3 shell while clients write through the daemon: the
// shell's connection comes and goes, the daemon's locks hold, and nothing is lost.
#include "ConflictingWrites.h"
#include "EngineDaemons.h"

#include <QProcess>

#include <atomic>
#include <thread>

namespace {

class SqliteShellTest : public EngineDaemons {
protected:
    // "COUNT|SUM" of CAS_CONT as the sqlite3 shell, a process of its own, reads the file.
    QByteArray shellReads() {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                     dir.filePath(QStringLiteral("quendal.db")),
                     QStringLiteral("SELECT COUNT(*), TOTAL(CAS_CONT) FROM RL_EMTAL")});
        EXPECT_TRUE(shell.waitForFinished(30000)) << "sqlite3 could not be run";
        EXPECT_EQ(shell.exitCode(), 0);
        EXPECT_EQ(shell.readAllStandardError(), QByteArray());
        return shell.readAllStandardOutput().trimmed();
    }
};

// No other process of this test keeps the file open: each time the shell closes it, SQLite
// decides from the daemon's locks alone whether the file is still in use.
TEST_P(SqliteShellTest, ReadingTheFileWhileEightClientsWriteLosesNothing) {
    const quint16 port = startDaemon();
    const QList<QVariantMap> rows = contestedRows(*signedOn(port), 16);
    const QByteArray before = shellReads();
    constexpr int clients = 8, updates = 400, reads = 100;
    std::atomic<bool> writing = true;
    WriteCounts counts;
    std::thread writers([&] {
        counts = updateConcurrently(rows, clients, updates, [&](int) { return signedOn(port); });
        writing = false;
    });
    int readsWhileWriting = 0;
    for (int read = 0; read < reads; ++read) {
        EXPECT_TRUE(shellReads().contains('|'));
        readsWhileWriting += writing ? 1 : 0;
    }
    writers.join();
    EXPECT_GT(readsWhileWriting, 0) << "the writers ended before the shell read the file";
    qint64 successes = 0;
    for (const QList<int>& stored : std::as_const(counts.stored))
        successes += stored.size();
    // What the daemon acknowledged is in the file for every other process to read.
    const QList<QByteArray> count = before.split('|');
    ASSERT_EQ(count.size(), 2) << before.toStdString();
    EXPECT_EQ(shellReads(),
              count[0] + '|' + QByteArray::number(count[1].toDouble() + double(successes), 'f', 1));
    expectNothingLostOrDoubled(*signedOn(port), rows, counts, qint64(clients) * updates);
    EXPECT_EQ(daemons.front().stop(), 0);
    expectNothingLostOrDoubled(*direct(), rows, counts, qint64(clients) * updates);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqliteShellTest, ::testing::Values(Engine::Sqlite), engineName);

} // namespace
