#include "network/LogWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace appserver::daemon {
namespace {

const char* typeName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// "yyyy-MM-dd hh:mm:ss.zzz" of now in local time; the C library's conversion, with its lock,
// runs once a second on each thread.
QByteArray localNow() {
    thread_local std::time_t shownSecond = -1;
    thread_local char shown[32] = {};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const std::time_t second = std::time_t(milliseconds / 1000);
    if (second != shownSecond) {
        std::tm local{};
        localtime_r(&second, &local);
        std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &local);
        shownSecond = second;
    }
    char line[40];
    const int length = std::snprintf(line, sizeof line, "%s.%03d", shown, int(milliseconds % 1000));
    return QByteArray(line, length);
}

void writeAll(const QByteArray& line) {
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t written =
            ::write(STDERR_FILENO, line.constData() + done, std::size_t(line.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nowhere to log to
        done += written;
    }
}

void writeLine(QtMsgType type, const QMessageLogContext&, const QString& message) {
    QByteArray line = localNow();
    line.append(' ').append(typeName(type)).append(' ').append(message.toUtf8()).append('\n');
    writeAll(line); // Qt itself ends the process after a fatal message
}

} // namespace

void writeLogToStandardError() {
    qInstallMessageHandler(writeLine);
}

QString redirectLog(const QString& path) {
    const int file = ::open(QFile::encodeName(path).constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (file < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // In one step, so that no line is lost between the two files.
    const bool moved = ::dup2(file, STDERR_FILENO) == STDERR_FILENO;
    const int error = errno;
    ::close(file);
    return moved ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace appserver::daemon
