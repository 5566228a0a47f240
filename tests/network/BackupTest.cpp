// quendal-appserver backup and restore on SQLite and on PostgreSQL: a copy taken while clients
// write through the daemon holds every change acknowledged before it began, history included,
// and restores into a new database that the daemon can serve.
#include "ConflictingWrites.h"
#include "DatabaseCommands.h"
#include "PostgresFixture.h"

#include <QFileInfo>

namespace {

const QString kMain = QStringLiteral("DtsPRlEmtal");

using BackupTest = DatabaseCommands;

TEST_P(BackupTest, RestoresEveryChangeAcknowledgedBeforeTheBackupBegan) {
    const quint16 port = startDaemon();
    const QList<QVariantMap> rows = contestedRows(*direct(), 8);
    // backup runs as the writer here; set before the clients start, as nothing else changes the
    // environment while they run.
    if (GetParam() == Engine::Postgres)
        qputenv("QUENDAL_PG_ADMIN_PASSWORD", postgres.writerPassword.toUtf8());
    const QString file = dir.filePath(QStringLiteral("copia.bak"));
    CommandResult backup;
    const WritesAroundCommand writes = writeWhile(
        rows, 8, [&](int) { return signedOn(port); }, [&] { backup = backUp(file); });
    qunsetenv("QUENDAL_PG_ADMIN_PASSWORD");
    ASSERT_EQ(backup.exitCode, 0) << backup.output.toStdString();
    EXPECT_TRUE(backup.output.contains(QStringLiteral("versión 1 del esquema")))
        << backup.output.toStdString();
    // The copy holds the users' password hashes.
    EXPECT_EQ(QFileInfo(file).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    const CommandResult restoredDatabase = restore(file);
    ASSERT_EQ(restoredDatabase.exitCode, 0) << restoredDatabase.output.toStdString();
    EXPECT_TRUE(restoredDatabase.output.contains(QStringLiteral("restaurada")))
        << restoredDatabase.output.toStdString();

    expectAcknowledgedInCopy(writes, [&](const QString& sql) { return restoredNumbers(sql); });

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
