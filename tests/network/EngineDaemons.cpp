/*
 * Prepares a demo database on the engine that the test's parameter names and runs the daemon on
 * it, as single commands or as serving processes. SetUp() fills database, and databaseArguments()
 * turns it into the options that commands and daemons share. direct(), writeDirectly() and
 * cleanUpHeldBack() reach the database without a daemon, so that a test can arrange or check what
 * the daemons see. The daemons are declared after the temporary directory, so they are killed
 * before their files are removed.
 */
#include "EngineDaemons.h"

#include "PostgresFixture.h"
#include "RawSqlite.h"
#include "SignedOnClient.h"

#include <appserver/LocalAppServer.h>
#include <appserver/SqliteServer.h>

#include <sqlite3.h>

void EngineDaemons::SetUp() {
    ASSERT_TRUE(dir.isValid());
    if (GetParam() == Engine::Sqlite) {
        database = dir.filePath(QStringLiteral("quendal.db"));
        db::createDemoDatabase(database);
    } else {
        const auto cluster = testCluster();
        // Leaves SetUp() at once, and the test's body does not run. TearDown() still does, so it
        // has to cope with members that were never filled.
        if (!cluster)
            GTEST_SKIP() << "No PostgreSQL test server (see tests/support/PostgresFixture.h)";
        postgres = *cluster;
        resetDemoDatabase(postgres);
        database = dir.filePath(QStringLiteral("quendal-appserver.conf"));
        writeDaemonConfig(database, postgres);
    }
    // Comes last because the command opens the database through the file or configuration made
    // above.
    addUser(QStringLiteral("ANA"), QStringLiteral("1,2"));
}

void EngineDaemons::addUser(const QString& user, const QString& companies) {
    // The password goes in as a line on standard input, which keeps it off the command line.
    const CommandResult added =
        command({QStringLiteral("--add-user"), user, QStringLiteral("--companies"), companies},
                kPassword.toUtf8() + '\n');
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
}

QStringList EngineDaemons::databaseArguments() const {
    return {GetParam() == Engine::Sqlite ? QStringLiteral("--database")
                                         : QStringLiteral("--config"),
            database};
}

CommandResult EngineDaemons::command(const QStringList& arguments, const QByteArray& input) const {
    return runDaemonCommand(databaseArguments() + arguments, input);
}

quint16 EngineDaemons::startDaemon(const QStringList& extra, bool tls) {
    // A list, because a DaemonProcess cannot be moved and references to earlier ones have to stay
    // valid as more are started.
    DaemonProcess& daemon = daemons.emplace_back();
    const QStringList transport =
        tls ? QStringList{QStringLiteral("--certificate"), testCertificate().certificate,
                          QStringLiteral("--key"), testCertificate().key}
            : QStringList{QStringLiteral("--insecure-tcp")};
    // Four workers: several daemons stay within the test cluster's connections.
    EXPECT_TRUE(daemon.start(databaseArguments() + transport +
                             QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--workers"), QStringLiteral("4")} +
                             extra))
        << daemon.output().toStdString();
    // Still 0 when the daemon did not start: EXPECT_TRUE goes on, as ASSERT_TRUE cannot be used in
    // a method that returns a value.
    return daemon.port();
}

std::unique_ptr<appserver::RemoteAppServer> EngineDaemons::signedOn(quint16 port, bool tls,
                                                                    const QString& user) {
    return signedOnClient(port, tls, {user, kPassword, 1});
}

std::shared_ptr<appserver::AppServer> EngineDaemons::direct() const {
    return std::make_shared<appserver::LocalAppServer>(
        GetParam() == Engine::Sqlite ? appserver::openSqliteServer(database)
                                     : appserver::openPostgresServer(postgres));
}

db::PostgresLogin EngineDaemons::administrator() const {
    const QHash<QString, QString> cluster = testClusterVariables();
    // A variable that the cluster does not define comes out as an empty string.
    return {postgres.host, postgres.port.toInt(), postgres.database,
            cluster.value(QStringLiteral("QUENDAL_PG_ADMIN")),
            cluster.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"))};
}

bool EngineDaemons::cleanUpHeldBack() const {
    // A reader on an older snapshot keeps SQLite from checkpointing the whole log, so an
    // incomplete checkpoint means that one is held.
    if (GetParam() == Engine::Sqlite)
        return !checkpointedWhole(database);
    // backend_xmin is set while a session holds a snapshot, and VACUUM keeps the rows that
    // snapshot may still see. The administrator asks because PostgreSQL hides such details of
    // other users' sessions from ordinary roles. One such reader session gives a count of 1 and so
    // true.
    return rawQuery(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                   "current_database() AND usename = '%1' AND backend_xmin IS "
                                   "NOT NULL")
                        .arg(postgres.reader),
                    administrator())
               .value(0)
               .value(0)
               .toInt() > 0;
}

void EngineDaemons::writeDirectly(const QString& sql) const {
    if (GetParam() == Engine::Postgres) {
        rawQuery(sql, writerOf(postgres));
        return;
    }
    sqlite3* connection = nullptr;
    // Creates the file when it is missing, which DatabaseCommands::remake() relies on.
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &connection), SQLITE_OK);
    char* failure = nullptr;
    // Runs all the statements in the text, separated by semicolons, and stops at the first that
    // fails.
    EXPECT_EQ(sqlite3_exec(connection, sql.toUtf8().constData(), nullptr, nullptr, &failure),
              SQLITE_OK)
        << (failure ? failure : "");
    // SQLite allocated the message, so SQLite has to free it; null, as after a success, is
    // accepted.
    sqlite3_free(failure);
    sqlite3_close(connection);
}
