// Test helpers: the real quendal-appserver daemon, run as a command or as a serving process, and
// a certificate for it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// A self-signed certificate for 127.0.0.1 and localhost, made once per run with the openssl
// command; empty paths when openssl is missing.
struct TestCertificate {
    QString certificate;
    QString key;
};
const TestCertificate& testCertificate();

struct CommandResult {
    int exitCode = -1;
    QString output; // standard output and error
};

// Runs quendal-appserver to its end with `input` on its standard input.
CommandResult runDaemonCommand(const QStringList& arguments, const QByteArray& input = {});

class DaemonProcess {
public:
    ~DaemonProcess();

    // Starts the daemon and waits until it listens; false (with the output kept) when it
    // exits or says nothing first.
    bool start(const QStringList& arguments);
    // Starts the next daemon with at most `count` descriptors, a limit it cannot raise.
    void limitDescriptors(int count);
    // Where the daemon writes its log when given --log-file: output() reads it too.
    void logTo(const QString& path) { logFile_ = path; }
    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    // Sends SIGTERM and waits for the exit.
    int stop();
    // The exit code, or -1 when the daemon does not exit by itself within 15 seconds.
    int waitForExit();
    // Everything the daemon has written so far, standard output and error.
    QString output();
    // Waits up to ten seconds until the daemon has written `text`; whether it has.
    bool waitForOutput(const QString& text);

private:
    QProcess process_;
    // The daemon writes here rather than into a pipe, which would stop it once full while the
    // test is busy elsewhere.
    QTemporaryFile log_;
    QString logFile_;
    quint16 port_ = 0;
};
