// The daemon's memory while one request asks for a result of gigabytes: collecting it stops at
// the frame size, so the daemon's peak grows by about twice the frame size at most, whatever
// the result would have been. Prints the growth against the frame size for two frame sizes.
#include "DaemonRunner.h"

#include <appserver/RemoteAppServer.h>
#include <db/DemoData.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double goal = 2.5; // peak growth over the frame size

// A line of /proc/PID/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(qint64 pid, const QByteArray& key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Starts a new peak of the process's resident memory.
bool resetPeak(qint64 pid) {
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(database);
    const QByteArray password = "Clave-de-Prueba-1";
    if (runDaemonCommand({QStringLiteral("--database"), database, QStringLiteral("--add-user"),
                          QStringLiteral("BENCH"), QStringLiteral("--companies"),
                          QStringLiteral("1")},
                         password + '\n')
            .exitCode != 0)
        return 1;
    // About 1 KB a row, without end: the statement timeout would end it after gigabytes.
    const QString endless =
        QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM R) "
                       "SELECT X, printf('%.1000c', 'x') AS T FROM R");
    bool ok = true;
    for (const qint64 frame : {qint64(4) << 20, qint64(16) << 20}) {
        DaemonProcess daemon;
        if (!daemon.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                           QStringLiteral("0"), QStringLiteral("--insecure-tcp"),
                           QStringLiteral("--max-frame"), QString::number(frame),
                           QStringLiteral("--statement-timeout"), QStringLiteral("120000")})) {
            std::printf("the daemon did not start: %s\n", qPrintable(daemon.output()));
            return 1;
        }
        appserver::RemoteOptions options;
        options.callTimeout = std::chrono::minutes(2);
        appserver::RemoteAppServer remote(QStringLiteral("127.0.0.1"), daemon.port(),
                                          appserver::Channel::LoopbackTcp, options);
        remote.signOn({QStringLiteral("BENCH"), QString::fromLatin1(password), 1});
        // The first statement starts the worker and fills the engine's caches.
        remote.open(QStringLiteral("QRlEmtal.QRlEmtalDmr"), QStringLiteral("DtsPGeneral"),
                    QStringLiteral("SELECT * FROM RL_EMTAL"), {});
        if (!resetPeak(daemon.pid())) {
            std::printf("the kernel does not let the daemon's peak memory be reset\n");
            return 1;
        }
        const qint64 before = statusBytes(daemon.pid(), "VmRSS");
        QString outcome = QStringLiteral("not refused");
        try {
            remote.open(QStringLiteral("QRlEmtal.QRlEmtalDmr"), QStringLiteral("DtsPGeneral"),
                        endless, {});
        } catch (const appserver::Error& error) {
            outcome = error.kind() == appserver::Error::Kind::Refused ? QStringLiteral("refused")
                                                                      : error.message();
        }
        const qint64 growth = statusBytes(daemon.pid(), "VmHWM") - before;
        const double ratio = double(growth) / double(frame);
        std::printf("frame %5.1f MiB: %s, daemon peak grew by %6.1f MiB = %.2f x frame (goal <= "
                    "%.1f)\n",
                    double(frame) / 1048576.0, qPrintable(outcome), double(growth) / 1048576.0,
                    ratio, goal);
        ok = ok && outcome == QLatin1String("refused") && ratio <= goal;
        daemon.stop();
    }
    return ok ? 0 : 1;
}
