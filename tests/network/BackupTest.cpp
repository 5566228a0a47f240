// quendal-appserver backup and restore on SQLite and on PostgreSQL: a copy taken while clients
// write through the daemon holds every change acknowledged before it began, history included,
// and restores into a new database that the daemon can serve.
#include "ConflictingWrites.h"
#include "DatabaseCommands.h"
#include "PostgresFixture.h"

#include <QFileInfo>

#include <atomic>
#include <thread>

namespace {

const QString kMain = QStringLiteral("DtsPRlEmtal");

// The value that client `client` stores on its n-th update: no two updates store the same.
int valueOf(int client, int n) {
    return (client + 1) * 1'000'000 + n;
}

using BackupTest = DatabaseCommands;

TEST_P(BackupTest, RestoresEveryChangeAcknowledgedBeforeTheBackupBegan) {
    const quint16 port = startDaemon();
    const QList<QVariantMap> rows = contestedRows(*direct(), 8);
    // backup runs as the writer here; set before the clients start, as nothing else changes the
    // environment while they run.
    if (GetParam() == Engine::Postgres)
        qputenv("QUENDAL_PG_ADMIN_PASSWORD", postgres.writerPassword.toUtf8());

    // Each client updates a row of its own, so that no update is a conflict, and notes what was
    // acknowledged before the backup began.
    constexpr int clients = 8;
    std::atomic<bool> backupBegun = false, backupEnded = false, stop = false;
    std::atomic<int> acknowledged = 0, duringBackup = 0, writing = 0;
    std::vector<QList<int>> before(clients);
    std::vector<QString> failures(clients);
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            try {
                const auto server = signedOn(port);
                for (int n = 1; !stop && n < 100'000; ++n) {
                    const QVariantMap original = reread(*server, rows[client]);
                    server->apply(kServer, kMain,
                                  {appserver::ChangeKind::Update,
                                   original,
                                   {{QStringLiteral("CAS_CONT"), valueOf(client, n)}}});
                    if (!backupBegun) {
                        before[std::size_t(client)] << valueOf(client, n);
                        if (n == 3)
                            ++writing;
                    } else if (!backupEnded)
                        ++duringBackup;
                    ++acknowledged;
                }
            } catch (const appserver::Error& error) {
                failures[std::size_t(client)] = error.message();
            }
        });
    while (writing < clients) // every client has had a few changes acknowledged
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const QString file = dir.filePath(QStringLiteral("copia.bak"));
    backupBegun = true;
    const CommandResult backup = backUp(file);
    backupEnded = true;
    const int afterBackup = acknowledged;
    while (acknowledged < afterBackup + clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    qunsetenv("QUENDAL_PG_ADMIN_PASSWORD");
    for (const QString& failure : failures)
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(backup.exitCode, 0) << backup.output.toStdString();
    EXPECT_TRUE(backup.output.contains(QStringLiteral("versión 1 del esquema")))
        << backup.output.toStdString();
    EXPECT_GT(duringBackup, 0); // the clients did write while the copy was taken
    // The copy holds the users' password hashes.
    EXPECT_EQ(QFileInfo(file).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    const CommandResult restoredDatabase = restore(file);
    ASSERT_EQ(restoredDatabase.exitCode, 0) << restoredDatabase.output.toStdString();
    EXPECT_TRUE(restoredDatabase.output.contains(QStringLiteral("restaurada")))
        << restoredDatabase.output.toStdString();

    const QList<qint64> stored =
        restoredNumbers(QStringLiteral("SELECT CAS_CONT FROM RL_EMTAL WHERE CAS_CONT >= 1000000"));
    const QList<qint64> history = restoredNumbers(
        QStringLiteral("SELECT HIS_NUEV FROM GN_HISTO WHERE HIS_TABL = 'RL_EMTAL' AND "
                       "HIS_COLU = 'CAS_CONT' AND HIS_OPER = 'U'"));
    for (int client = 0; client < clients; ++client) {
        SCOPED_TRACE(client);
        const QList<int>& acked = before[std::size_t(client)];
        ASSERT_FALSE(acked.isEmpty());
        // The row holds the client's last acknowledged value or a later one of its own.
        const auto own = std::find_if(stored.begin(), stored.end(), [&](qint64 value) {
            return value / 1'000'000 == client + 1;
        });
        ASSERT_NE(own, stored.end()) << stored.size() << " rows hold values of the clients";
        EXPECT_GE(*own, acked.last());
        for (const int value : acked)
            EXPECT_TRUE(history.contains(value)) << value << " is missing from the history";
    }

    // A daemon serves the restored database to the users of the copy and saves to it.
    const auto client = signedOn(startRestoredDaemon());
    const QVariantMap original = reread(*client, rows[0]);
    client->apply(kServer, kMain,
                  {appserver::ChangeKind::Update, original, {{QStringLiteral("CAS_CONT"), 7}}});
    EXPECT_EQ(reread(*client, rows[0]).value(QStringLiteral("CAS_CONT")).toInt(), 7);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
