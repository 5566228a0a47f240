#include "EngineDaemons.h"

#include "PostgresFixture.h"

#include <appserver/LocalAppServer.h>

#include <sqlite3.h>

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "sqlite" : "postgres";
}

void EngineDaemons::SetUp() {
    ASSERT_TRUE(dir.isValid());
    if (GetParam() == Engine::Sqlite) {
        database = dir.filePath(QStringLiteral("quendal.db"));
        db::createDemoDatabase(database);
    } else {
        const auto cluster = testCluster();
        if (!cluster)
            GTEST_SKIP() << "No PostgreSQL test server (see tests/postgres/PostgresFixture.h)";
        postgres = *cluster;
        resetDemoDatabase(postgres);
        database = dir.filePath(QStringLiteral("quendal-appserver.conf"));
        writeDaemonConfig(database, postgres);
    }
    addUser(QStringLiteral("ANA"));
}

void EngineDaemons::addUser(const QString& code) {
    const CommandResult added = command(
        {QStringLiteral("--add-user"), code, QStringLiteral("--companies"), QStringLiteral("1,2")},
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

quint16 EngineDaemons::startDaemon(const QStringList& extra) {
    DaemonProcess& daemon = daemons.emplace_back();
    // Four workers: several daemons stay within the test cluster's connections.
    EXPECT_TRUE(daemon.start(databaseArguments() +
                             QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--insecure-tcp"),
                                         QStringLiteral("--workers"), QStringLiteral("4")} +
                             extra))
        << daemon.output().toStdString();
    return daemon.port();
}

std::unique_ptr<appserver::RemoteAppServer> EngineDaemons::signedOn(quint16 port,
                                                                    const QString& user) {
    auto server = std::make_unique<appserver::RemoteAppServer>(QStringLiteral("127.0.0.1"), port,
                                                               appserver::Channel::LoopbackTcp);
    server->signOn({user, kPassword, 1});
    return server;
}

std::shared_ptr<appserver::AppServer> EngineDaemons::direct() const {
    if (GetParam() == Engine::Sqlite)
        return std::make_shared<appserver::LocalAppServer>(database);
    return appserver::makePostgresServer(postgres);
}

void EngineDaemons::writeDirectly(const QString& sql) const {
    if (GetParam() == Engine::Postgres) {
        rawQuery(sql, writerOf(postgres));
        return;
    }
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &connection), SQLITE_OK);
    char* failure = nullptr;
    EXPECT_EQ(sqlite3_exec(connection, sql.toUtf8().constData(), nullptr, nullptr, &failure),
              SQLITE_OK)
        << (failure ? failure : "");
    sqlite3_free(failure);
    sqlite3_close(connection);
}
