// Two desktops, each a process of its own with the module's window, on one SQLite file. One of
// them shows every file dialog of its window on the file's folder; SQLite's locks must hold
// through that, so that the other desktop, the sqlite3 shell and SQLite itself never take the
// file for unused while it is open.
#include "db/DemoData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One desktop, driven through its standard input one command at a time.
class Desktop {
public:
    Desktop(const QString& database, const QString& user, const QStringList& wrapper = {},
            const QString& home = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!home.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home);
            process_.setProcessEnvironment(environment);
        }
        const QStringList command =
            wrapper + QStringList{QStringLiteral(LOCK_DESKTOP), database, user};
        process_.start(command.first(), command.mid(1));
        started_ = nextLine();
    }
    ~Desktop() { quit(); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // "listo COD_EMPL COD_PREN", the key of the record the desktop changes.
    const QString& started() const { return started_; }
    QString command(const QString& line) {
        process_.write(line.toUtf8() + '\n');
        return nextLine();
    }
    int quit() {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitCode();
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(30000));
        return process_.exitCode();
    }

private:
    QString nextLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return QStringLiteral("sin respuesta");
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QString started_;
};

// What the sqlite3 shell, another process, reads from the file.
QString shellReads(const QString& database, const QString& sql) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), database, sql});
    EXPECT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

class DesktopLocks : public ::testing::Test {
protected:
    void SetUp() override {
        db::createDemoDatabase(database, {});
        // Files a dialog could be tempted to look into, beside the database.
        QFile other(dir.filePath(QStringLiteral("notas")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("texto sin extensión\n");
    }
    // CAS_CONT of the record `desktop` changes, and the history of its changes, as others see.
    QString stored(const Desktop& desktop) const {
        const QStringList key = desktop.started().split(u' ');
        return shellReads(database,
                          QStringLiteral("SELECT CAS_CONT FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                         "COD_EMPL = %1 AND COD_PREN = %2")
                              .arg(key.value(1), key.value(2)));
    }
    QString history() const {
        return shellReads(database, QStringLiteral("SELECT group_concat(HIS_NUEV, ',') FROM "
                                                   "(SELECT HIS_NUEV FROM GN_HISTO WHERE "
                                                   "HIS_COLU = 'CAS_CONT' ORDER BY HIS_NUME)"));
    }

    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("tallas.sqlite"));
};

TEST_F(DesktopLocks, FileDialogsOnTheFolderLeaveTheLocksAndASecondSaveIsAConflict) {
    Desktop ana(database, QStringLiteral("ana"));
    auto luis = std::make_unique<Desktop>(database, QStringLiteral("luis"));
    ASSERT_TRUE(ana.started().startsWith(QLatin1String("listo "))) << ana.started().toStdString();
    ASSERT_EQ(luis->started(), ana.started());

    // Both exports of the list, the report preview's open, save and exports, and one of Qt's.
    const QString shown = ana.command(QStringLiteral("dialogs ") + dir.path());
    EXPECT_GE(shown.section(u' ', 1).toInt(), 7) << shown.toStdString();

    EXPECT_EQ(ana.command(QStringLiteral("save 7")), QStringLiteral("guardado"));
    EXPECT_EQ(luis->command(QStringLiteral("save 8")), QStringLiteral("conflicto"));
    // The last of the others leaves: SQLite must still see that ana's desktop has the file.
    EXPECT_EQ(luis->quit(), 0);
    luis.reset();
    EXPECT_EQ(stored(ana), QStringLiteral("7"));
    EXPECT_EQ(ana.command(QStringLiteral("save 9")), QStringLiteral("guardado"));
    EXPECT_EQ(stored(ana), QStringLiteral("9"));
    EXPECT_EQ(ana.quit(), 0);
    EXPECT_EQ(stored(ana), QStringLiteral("9"));
    EXPECT_EQ(history(), QStringLiteral("7,9"));
    EXPECT_EQ(shellReads(database, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// What the desktop's own process opens while its file dialogs show the database's folder: the
// exports start in the documents folder, here the database's, and the test moves the others.
TEST_F(DesktopLocks, FileDialogsOpenNoFileOfTheDatabase) {
    if (QProcess::execute(
            QStringLiteral("strace"),
            {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "strace cannot trace here";
    const QString home = dir.filePath(QStringLiteral("casa"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QFile::link(dir.path(), home + QStringLiteral("/Documents")));
    const QString trace = dir.filePath(QStringLiteral("strace.log"));
    {
        Desktop ana(database, QStringLiteral("ana"),
                    {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
                     QStringLiteral("-e"), QStringLiteral("trace=openat,write"),
                     QStringLiteral("-o"), trace},
                    home);
        ASSERT_TRUE(ana.started().startsWith(QLatin1String("listo ")));
        EXPECT_GE(ana.command(QStringLiteral("dialogs")).section(u' ', 1).toInt(), 6);
        EXPECT_GE(ana.command(QStringLiteral("dialogs ") + dir.path()).section(u' ', 1).toInt(), 6);
        EXPECT_EQ(ana.quit(), 0);
    }
    QFile log(trace);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    bool showing = false;
    int folderReads = 0;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
        if (line.contains(QLatin1String("write(1, \"listo ")))
            showing = true;
        else if (line.contains(QLatin1String("openat(")) && showing) {
            EXPECT_FALSE(line.contains(QLatin1String("tallas.sqlite"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("/notas\""))) << line.toStdString();
            folderReads += line.contains(QLatin1String("/Documents\"")) ? 1 : 0;
            folderReads += line.contains(u'"' + dir.path() + u'"') ? 1 : 0;
        }
    }
    EXPECT_GT(folderReads, 1) << "the dialogs never listed the folder";
}

} // namespace
