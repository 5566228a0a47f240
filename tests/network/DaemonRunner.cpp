#include "DaemonRunner.h"

#include <QRegularExpression>

#include <csignal>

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
    // Once it has ended its id is 0, which would name this whole process group.
    if (process_.state() != QProcess::NotRunning)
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
