// The desktop's connection outlives the daemon: after a restart or a dropped connection the
// next request connects and signs on again by itself, and nothing the user was doing is lost.
#include "Assignments.h"
#include "DaemonProcess.h"

#include <appserver/LocalAppServer.h>
#include <appserver/ReconnectingAppServer.h>

#include <csignal>

namespace {

using appserver::ChangeKind;
using appserver::Error;

const QString kMain = QStringLiteral("DtsPRlEmtal");

class ReconnectTest : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked about
        // here before a daemon is started.
        if (IsSkipped())
            return;
        startDaemon();
        // Kept for the restarts: the factory below reads it whenever it makes a connection, and
        // restartDaemon asks for the same one.
        port = daemon.port();
        server = std::make_unique<appserver::ReconnectingAppServer>(
            [this] {
                appserver::RemoteOptions options;
                options.caFile = testCertificate().certificate;
                options.connectTimeout = std::chrono::seconds(5);
                return std::make_unique<appserver::RemoteAppServer>(
                    QStringLiteral("127.0.0.1"), port, appserver::Channel::Tls, options);
            },
            [this](const QString& message) { notices << message; });
        // This is the sign-on that later connections repeat.
        server->signOn({QStringLiteral("ANA"), kPassword, 1});
    }

    void restartDaemon() {
        startDaemon({QStringLiteral("--port"), QString::number(port)});
        ASSERT_EQ(daemon.port(), port);
    }

    // Rows of company 1 as the daemon's database holds them.
    qsizetype storedAssignments() {
        // Reads the database in this process and not through the daemon, so the count can be taken
        // while the daemon is stopped.
        appserver::LocalAppServer local(database);
        return local
            .open(kServer, kMain, QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1"), {})
            .rows.size();
    }

    quint16 port = 0;
    std::unique_ptr<appserver::ReconnectingAppServer> server;
    QStringList notices;
};

TEST_F(ReconnectTest, TheNextRequestAfterARestartOrADropSignsOnAgainAndSucceeds) {
    const auto readAll = [&] {
        return server->open(kServer, kMain,
                            QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1"), {});
    };
    const qsizetype rows = readAll().rows.size();
    // SIGTERM lets the daemon shut down in its own way; SIGKILL cannot be caught, so the
    // connection drops without any farewell.
    const struct {
        const char* how;
        int signal;
    } endings[] = {{"stopped", SIGTERM}, {"killed", SIGKILL}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        ASSERT_GT(daemon.pid(), 0); // 0 would name this whole process group
        ::kill(pid_t(daemon.pid()), ending.signal);
        // The old process has to be gone before the restart, which needs its port.
        daemon.waitForExit();
        restartDaemon();
        // Emptied in each round, so that the count below is of this reconnection alone.
        notices.clear();
        EXPECT_EQ(readAll().rows.size(), rows);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0], QStringLiteral("Conexión con el servidor de aplicaciones "
                                             "restablecida; sesión iniciada de nuevo como ANA."));
        readAll();
        EXPECT_EQ(notices.size(), 1) << "a standing connection is used as it is";
    }
}

TEST_F(ReconnectTest, AChangeWhileTheDaemonIsAwayFailsChangingNothingAndSucceedsOnItsReturn) {
    // Prepared while the daemon still answers, since the row is put together through `server`.
    const QVariantMap row = newAssignment(*server);
    const qsizetype before = storedAssignments();
    ASSERT_EQ(daemon.stop(), 0);

    const QString message = errorOf(Error::Kind::Transport, [&] {
        server->apply(kServer, kMain, {ChangeKind::Insert, {}, row});
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Se perdió la conexión con el servidor de "
                                                  "aplicaciones y no se pudo restablecer: ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Lo que está editando se conserva")));
    // The failed insert left no row behind, so repeating it below cannot collide with itself.
    EXPECT_EQ(storedAssignments(), before);

    restartDaemon();
    const QVariantMap stored = server->apply(kServer, kMain, {ChangeKind::Insert, {}, row});
    EXPECT_EQ(stored.value(QStringLiteral("COD_TALL")), row.value(QStringLiteral("COD_TALL")));
    // Exactly one more row: the change that failed was not kept and sent a second time on
    // reconnecting.
    EXPECT_EQ(storedAssignments(), before + 1);
    // The notices are not cleared in this test, so the failed attempt to reconnect gave none.
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(ReconnectTest, ARefusedSignOnIsNotRepeatedOnReconnecting) {
    // Differs from the first sign-on in both password and company. Had it replaced the remembered
    // one, the request after the restart would be refused.
    errorOf(Error::Kind::Auth, [&] {
        server->signOn({QStringLiteral("ANA"), QStringLiteral("otra"), 2});
    });
    ASSERT_GT(daemon.pid(), 0); // 0 would name this whole process group
    ::kill(pid_t(daemon.pid()), SIGKILL);
    daemon.waitForExit();
    restartDaemon();
    // The user signed on last is ANA in company 1, whom the new connection signs on again.
    EXPECT_FALSE(
        server->open(kServer, kMain, QStringLiteral("SELECT * FROM RL_EMTAL"), {}).rows.isEmpty());
    // One notice, for one new connection, naming the user who was signed on again.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("como ANA.")));
}

} // namespace
