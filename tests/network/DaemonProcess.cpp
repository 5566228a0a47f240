/*
 * Prepares a demo database with one user, starts the daemon on it and makes clients for it. SetUp
 * stores the user with a separate run of the daemon, before any serving one exists. startDaemon
 * keeps its choice of channel in `tls`, and connect reads that and the daemon's port, so it must
 * run before connect or signedOn.
 */
#include "DaemonProcess.h"

#include <db/DemoData.h>

void DaemonFixture::SetUp() {
    // Skipping returns from SetUp, and googletest then leaves out the test body.
    if (testCertificate().certificate.isEmpty())
        GTEST_SKIP() << "openssl is not installed: no certificate for the daemon";
    ASSERT_TRUE(dir.isValid());
    database = dir.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(database);
    const CommandResult added = addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,2"));
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
}

CommandResult DaemonFixture::addUser(const QString& user, const QString& password,
                                     const QString& companies) {
    // The password goes through standard input, ended by a newline, and so stays out of the
    // process arguments.
    return runDaemonCommand({QStringLiteral("--database"), database, QStringLiteral("--add-user"),
                             user, QStringLiteral("--companies"), companies},
                            password.toUtf8() + '\n');
}

void DaemonFixture::startDaemon(const QStringList& extra, bool withTls) {
    tls = withTls;
    // Port 0 lets the system pick a free port, so that tests running side by side do not collide.
    QStringList arguments{QStringLiteral("--database"), database, QStringLiteral("--port"),
                          QStringLiteral("0")};
    if (tls) {
        arguments << QStringLiteral("--certificate") << testCertificate().certificate
                  << QStringLiteral("--key") << testCertificate().key;
    } else {
        arguments << QStringLiteral("--insecure-tcp");
    }
    ASSERT_TRUE(daemon.start(arguments + extra)) << daemon.output().toStdString();
}

std::unique_ptr<appserver::RemoteAppServer>
DaemonFixture::connect(appserver::RemoteOptions options) {
    // A test that sets its own caFile keeps it.
    if (options.caFile.isEmpty())
        options.caFile = testCertificate().certificate;
    return std::make_unique<appserver::RemoteAppServer>(
        QStringLiteral("127.0.0.1"), daemon.port(),
        tls ? appserver::Channel::Tls : appserver::Channel::LoopbackTcp, options);
}

std::unique_ptr<appserver::RemoteAppServer> DaemonFixture::signedOn() {
    auto server = connect();
    server->signOn({QStringLiteral("ANA"), kPassword, 1});
    return server;
}
