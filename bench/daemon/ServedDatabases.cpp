/*
 * Prepares a demo database in SQLite and, when there is a test cluster, one in PostgreSQL, and
 * puts daemons in front of each. For each back end serve first adds the clerks, then starts one
 * daemon on plain TCP and one with TLS, and records their ports. Clients then sign on by port and
 * clerk number alone, since names and password follow from constants.
 */
#include "ServedDatabases.h"

#include "SignedOnClient.h"
#include "TestCluster.h"

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <stdexcept>

namespace {

const QString kPassword = QStringLiteral("clave-de-medida");

// Clerk 3 is BENCH03; the number is padded to two digits.
QString clerkUser(int clerk) {
    return QStringLiteral("BENCH%1").arg(clerk, 2, 10, QLatin1Char('0'));
}

} // namespace

ServedDatabases::ServedDatabases() {
    if (!dir_.isValid() || testCertificate().certificate.isEmpty())
        throw std::runtime_error("no temporary directory or no openssl for the certificate");
    const QString sqlite = dir_.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(sqlite);
    // The lambda copies the path because it is kept in served_ and may run after the constructor
    // has returned.
    serve(QStringLiteral("sqlite"), {QStringLiteral("--database"), sqlite},
          [sqlite] { return std::make_shared<appserver::LocalAppServer>(sqlite); });
    cluster_ = testCluster();
    if (cluster_) {
        resetDemoDatabase(*cluster_);
        const QString config = dir_.filePath(QStringLiteral("postgres.conf"));
        // Written before serve, whose first command already reads it.
        writeDaemonConfig(config, *cluster_);
        serve(QStringLiteral("postgres"), {QStringLiteral("--config"), config},
              [cluster = *cluster_] {
                  return std::make_shared<appserver::LocalAppServer>(
                      appserver::openPostgresServer(cluster));
              });
    }
}

void ServedDatabases::serve(const QString& backEnd, const QStringList& database,
                            std::function<std::shared_ptr<appserver::AppServer>()> direct) {
    for (int clerk = 0; clerk < clerks; ++clerk) {
        const CommandResult added = runDaemonCommand(
            database + QStringList{QStringLiteral("--add-user"), clerkUser(clerk),
                                   QStringLiteral("--companies"), QStringLiteral("1")},
            kPassword.toUtf8() + '\n');
        if (added.exitCode != 0)
            throw std::runtime_error(added.output.toStdString());
    }
    Served served{backEnd, 0, 0, 0, std::move(direct)};
    for (const bool tls : {false, true}) {
        // With port 0 the system picks a free port, which is read back from the daemon once it has
        // started.
        QStringList arguments =
            database + QStringList{QStringLiteral("--port"), QStringLiteral("0")};
        arguments << (tls ? QStringList{QStringLiteral("--certificate"),
                                        testCertificate().certificate, QStringLiteral("--key"),
                                        testCertificate().key}
                          : QStringList{QStringLiteral("--insecure-tcp")});
        DaemonProcess& daemon = daemons_.emplace_back();
        if (!daemon.start(arguments))
            throw std::runtime_error(daemon.output().toStdString());
        (tls ? served.tlsPort : served.tcpPort) = daemon.port();
        // The readers of readsPerSecond connect without TLS, so it is this daemon's processor time
        // that counts.
        if (!tls)
            served.tcpPid = daemon.pid();
    }
    served_.push_back(served);
}

std::unique_ptr<appserver::RemoteAppServer> ServedDatabases::signedOn(quint16 port, bool tls,
                                                                      int clerk) {
    return signedOnClient(port, tls, user(clerk));
}

appserver::SignOn ServedDatabases::user(int clerk) {
    // The 1 matches the company that serve granted each clerk.
    return {clerkUser(clerk), kPassword, 1};
}
