// quendal-appserver backup and restore on SQLite and on PostgreSQL: a copy taken while clients
// write through the daemon holds every change acknowledged before it began, history included,
// and restores into a new database that the daemon can serve.
#include "ConflictingWrites.h"
#include "EngineDaemons.h"
#include "PostgresFixture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

const QString kMain = QStringLiteral("DtsPRlEmtal");

// The value that client `client` stores on its n-th update: no two updates store the same.
int valueOf(int client, int n) {
    return (client + 1) * 1'000'000 + n;
}

class BackupTest : public EngineDaemons {
protected:
    void TearDown() override {
        if (GetParam() != Engine::Postgres || admin.user.isEmpty())
            return;
        waitUntilUnused(restored, admin);
        rawQuery(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(restored), admin);
        for (const QString& role :
             {prefix + QStringLiteral("_reader"), prefix + QStringLiteral("_writer"),
              prefix + QStringLiteral("_owner")})
            rawQuery(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), admin);
    }

    // backup FILE on the fixture's database; on PostgreSQL as the writer, who owns the tables.
    CommandResult backUp(const QString& file) const {
        QStringList arguments = QStringList{QStringLiteral("backup"), file} + databaseArguments();
        if (GetParam() == Engine::Postgres)
            arguments << QStringLiteral("--pg-admin") << postgres.writer;
        return runDaemonCommand(arguments);
    }

    // restore FILE into a new database: a new file, or a new PostgreSQL database with roles of
    // its own made by the cluster's administrator.
    CommandResult restore(const QString& file) {
        if (GetParam() == Engine::Sqlite) {
            restored = dir.filePath(QStringLiteral("restaurada.db"));
            return runDaemonCommand(
                {QStringLiteral("restore"), file, QStringLiteral("--database"), restored});
        }
        const QHash<QString, QString> cluster = testClusterVariables();
        admin = {postgres.host, postgres.port, QStringLiteral("postgres"),
                 cluster.value(QStringLiteral("QUENDAL_PG_ADMIN")),
                 cluster.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"))};
        prefix = QStringLiteral("restore_%1").arg(QCoreApplication::applicationPid());
        restored = prefix + QStringLiteral("_db");
        qputenv("QUENDAL_PG_WRITER_PASSWORD", "escritor-restaurado");
        qputenv("QUENDAL_PG_READER_PASSWORD", "lector-restaurado");
        qputenv("QUENDAL_PG_ADMIN_PASSWORD", admin.password.toUtf8());
        const CommandResult result = runDaemonCommand(
            {QStringLiteral("restore"), file, QStringLiteral("--backend"),
             QStringLiteral("postgres"), QStringLiteral("--pg-host"), postgres.host,
             QStringLiteral("--pg-port"), QString::number(postgres.port),
             QStringLiteral("--pg-database"), restored, QStringLiteral("--pg-writer"),
             prefix + QStringLiteral("_writer"), QStringLiteral("--pg-reader"),
             prefix + QStringLiteral("_reader"), QStringLiteral("--pg-owner"),
             prefix + QStringLiteral("_owner"), QStringLiteral("--pg-admin"), admin.user});
        for (const char* name : {"QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER_PASSWORD",
                                 "QUENDAL_PG_ADMIN_PASSWORD"})
            qunsetenv(name);
        return result;
    }

    // The first column of `sql` on the restored database, as integers.
    QList<qint64> restoredNumbers(const QString& sql) const {
        QList<qint64> numbers;
        if (GetParam() == Engine::Postgres) {
            db::PostgresLogin login = admin;
            login.database = restored;
            for (const QVariantList& row : rawQuery(sql, login))
                numbers << qint64(row.value(0).toDouble());
            return numbers;
        }
        sqlite3* connection = nullptr;
        EXPECT_EQ(sqlite3_open_v2(restored.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &statement, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(connection);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            numbers << qint64(sqlite3_column_double(statement, 0));
        EXPECT_EQ(step, SQLITE_DONE) << sqlite3_errmsg(connection);
        sqlite3_finalize(statement);
        sqlite3_close(connection);
        return numbers;
    }

    db::PostgresLogin admin;
    QString prefix;
    QString restored; // the restored SQLite file or PostgreSQL database
};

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
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
