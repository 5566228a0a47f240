#include "EngineDaemons.h"

#include "PostgresFixture.h"

#include <appserver/LocalAppServer.h>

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
    const CommandResult added = runDaemonCommand(
        databaseArguments() + QStringList{QStringLiteral("--add-user"), QStringLiteral("ANA"),
                                          QStringLiteral("--companies"), QStringLiteral("1,2")},
        kPassword.toUtf8() + '\n');
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
}

QStringList EngineDaemons::databaseArguments() const {
    return {GetParam() == Engine::Sqlite ? QStringLiteral("--database")
                                         : QStringLiteral("--config"),
            database};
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

std::unique_ptr<appserver::RemoteAppServer> EngineDaemons::signedOn(quint16 port) {
    auto server = std::make_unique<appserver::RemoteAppServer>(QStringLiteral("127.0.0.1"), port,
                                                               appserver::Channel::LoopbackTcp);
    server->signOn({QStringLiteral("ANA"), kPassword, 1});
    return server;
}

std::shared_ptr<appserver::AppServer> EngineDaemons::direct() const {
    if (GetParam() == Engine::Sqlite)
        return std::make_shared<appserver::LocalAppServer>(database);
    return appserver::makePostgresServer(postgres);
}
