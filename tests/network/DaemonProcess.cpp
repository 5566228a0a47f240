#include "DaemonProcess.h"

#include <db/DemoData.h>

#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

const TestCertificate& testCertificate() {
    static QTemporaryDir dir;
    static const TestCertificate certificate = [] {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !dir.isValid())
            return TestCertificate{};
        const TestCertificate made{dir.filePath(QStringLiteral("cert.pem")),
                                   dir.filePath(QStringLiteral("key.pem"))};
        const int code = QProcess::execute(
            openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                      QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                      QStringLiteral("-keyout"), made.key, QStringLiteral("-out"), made.certificate,
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        return code == 0 ? made : TestCertificate{};
    }();
    return certificate;
}

CommandResult runDaemonCommand(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUENDAL_APPSERVER_BINARY), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

DaemonProcess::~DaemonProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool DaemonProcess::start(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(QUENDAL_APPSERVER_BINARY), arguments);
    static const QRegularExpression listening(QStringLiteral("escuchando en \\S+:(\\d+)"));
    while (process_.waitForReadyRead(10'000)) {
        const QRegularExpressionMatch match = listening.match(output());
        if (match.hasMatch()) {
            port_ = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    process_.waitForFinished(1000);
    output();
    return false;
}

int DaemonProcess::stop() {
    ::kill(pid_t(process_.processId()), SIGTERM);
    return waitForExit();
}

int DaemonProcess::waitForExit() {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(15'000))
        return -1;
    output();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString DaemonProcess::output() {
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
}

void DaemonFixture::SetUp() {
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
    return runDaemonCommand({QStringLiteral("--database"), database, QStringLiteral("--add-user"),
                             user, QStringLiteral("--companies"), companies},
                            password.toUtf8() + '\n');
}

void DaemonFixture::startDaemon(const QStringList& extra, bool withTls) {
    tls = withTls;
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
