// Files that hold the users' password hashes and the daemon's key stay closed to other users:
// init makes them so, and the daemon refuses to serve them otherwise.
#include "DaemonRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The permission bits of `path`, as stat() gives them.
mode_t modeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

void chmodTo(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

class PrivateFilesTest : public ::testing::Test {
protected:
    // A umask that would leave new files readable by everybody, as a default one does.
    void SetUp() override { umask_ = ::umask(022); }
    void TearDown() override { ::umask(umask_); }

    QTemporaryDir dir;
    mode_t umask_ = 0;
};

TEST_F(PrivateFilesTest, InitMakesTheFileAndTheFoldersItCreatesPrivate) {
    chmodTo(dir.path(), 0755);
    const QString folder = dir.filePath(QStringLiteral("datos/quendal"));
    const QString path = folder + QStringLiteral("/quendal.sqlite");
    const CommandResult made =
        runDaemonCommand({QStringLiteral("init"), QStringLiteral("--database"), path});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("datos"))), mode_t(0700));
    EXPECT_EQ(modeOf(dir.path()), mode_t(0755)); // it existed
    // Nothing is left of the folder the file was made in.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("quendal.sqlite")});
}

TEST_F(PrivateFilesTest, TheDaemonRefusesAKeyOrADatabaseOthersMayReadOrChange) {
    if (testCertificate().key.isEmpty())
        GTEST_SKIP() << "openssl is not installed: no key for the daemon";
    const QString path = dir.filePath(QStringLiteral("quendal.sqlite"));
    ASSERT_EQ(
        runDaemonCommand({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
    const QString key = dir.filePath(QStringLiteral("server.key"));
    ASSERT_TRUE(QFile::copy(testCertificate().key, key));
    const QStringList plain{QStringLiteral("--database"), path, QStringLiteral("--insecure-tcp")};
    const QStringList tls{QStringLiteral("--database"),    path,
                          QStringLiteral("--certificate"), testCertificate().certificate,
                          QStringLiteral("--key"),         key};
    const struct {
        QString file;
        mode_t mode;
        const QStringList& arguments;
        const char* says;
    } cases[] = {
        {path, 0644, plain, "la base de datos"},
        {path, 0602, plain, "la base de datos"},
        {path + QStringLiteral("-wal"), 0604, plain, "la base de datos"},
        {key, 0644, tls, "la clave TLS"},
        // The group may read only a file of root's, as the package installs the settings.
        {key, 0640, tls, "la clave TLS"},
        {path, 0660, plain, "la base de datos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        if (!QFile::exists(c.file)) {
            QFile made(c.file); // a log file left beside the database
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        chmodTo(c.file, c.mode);
        const CommandResult refused = runDaemonCommand(c.arguments);
        chmodTo(c.file, 0600);
        EXPECT_EQ(refused.exitCode, 2) << refused.output.toStdString();
        EXPECT_TRUE(refused.output.contains(
            QStringLiteral("Otros usuarios pueden leer o cambiar %1 %2: quíteles el permiso "
                           "(chmod 600 %2).")
                .arg(QString::fromUtf8(c.says), c.file)))
            << refused.output.toStdString();
    }
    QFile::remove(path + QStringLiteral("-wal"));
    DaemonProcess daemon;
    EXPECT_TRUE(daemon.start(tls + QStringList{QStringLiteral("--port"), QStringLiteral("0")}))
        << daemon.output().toStdString();
}

} // namespace
