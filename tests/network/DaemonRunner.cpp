/*
 * Runs the daemon binary in two ways: to its end with given input, or as a background process that
 * a test talks to. A DaemonProcess writes into a temporary file, and output() rereads that file
 * whole on each call. start() and waitForOutput() poll this text, and start() takes the port from
 * it. limitDescriptors() acts on the next start only, so it has to be called before start().
 */
#include "DaemonRunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

const TestCertificate& testCertificate() {
    static QTemporaryDir dir;
    // Initialised by the first call; later calls get the same paths. The static directory keeps
    // the files until the program ends.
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
                      QStringLiteral("-days"), QStringLiteral("400"), QStringLiteral("-subj"),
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
    // Ends the command's input; one that reads to the end of it would otherwise wait on.
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

DaemonProcess::~DaemonProcess() {
    if (process_.state() != QProcess::NotRunning) {
        // kill() only sends the signal. The wait makes sure that the daemon is gone before log_,
        // destroyed ahead of process_, removes its file.
        process_.kill();
        process_.waitForFinished();
    }
}

bool DaemonProcess::start(const QStringList& arguments) {
    // The file gets its name only when opened, and the redirection below needs that name.
    if (!log_.open())
        return false;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(log_.fileName());
    process_.start(QStringLiteral(QUENDAL_APPSERVER_BINARY), arguments);
    static const QRegularExpression listening(QStringLiteral("escuchando en \\S+:(\\d+)"));
    for (QDeadlineTimer deadline(10'000); !deadline.hasExpired();) {
        const QRegularExpressionMatch match = listening.match(output());
        if (match.hasMatch()) {
            port_ = quint16(match.captured(1).toUInt());
            return true;
        }
        // Doubles as the pause between two polls, and ends the wait early when the daemon exits.
        if (process_.waitForFinished(20))
            return false;
    }
    return false;
}

void DaemonProcess::limitDescriptors(int count) {
    // Runs in the child before the daemon's program is loaded, so the test keeps its own limit. It
    // runs later than this call, hence the copy of count.
    process_.setChildProcessModifier([count] {
        const rlimit limit{rlim_t(count), rlim_t(count)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

int DaemonProcess::stop() {
    // Once it has ended its id is 0, which would name this whole process group.
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), SIGTERM);
    return waitForExit();
}

int DaemonProcess::waitForExit() {
    // The state is checked first because waitForFinished() also returns false for a process that
    // has already ended, which would pass for a timeout.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(15'000))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString DaemonProcess::output() {
    QString text;
    // The log file's text follows all of the standard output, so the order is not that of writing.
    // A file that cannot be opened adds nothing.
    for (const QString& path : {log_.fileName(), logFile_}) {
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool DaemonProcess::waitForOutput(const QString& text) {
    // Searches everything since the start, so text written before this call counts too.
    for (QDeadlineTimer deadline(10'000); !deadline.hasExpired(); QThread::msleep(20))
        if (output().contains(text))
            return true;
    return false;
}
