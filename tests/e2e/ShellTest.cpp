// Runs the host executable as a user would, headless.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Starts the built executables as child processes and judges them by their exit code, their output
// and the files they leave in a temporary home. Shell runs that may draw a window go through
// runShell, which waits for the child and hands back its exit code and merged output. Tests that
// need a server build a Daemon, which prepares its own database, listens on a free port and gives
// the address to pass on the command line. The temporary home is declared before the Daemon, so
// the daemon is stopped before its files are deleted.
struct ShellRun {
    int exitCode;
    QString output;
};

// Runs quendal, as the system user `asUser` when one is named (through runuser, as root).
ShellRun runShell(const QStringList& arguments, const QTemporaryDir& home,
                  const QString& asUser = {}) {
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the shell's default data inside the temporary home, where demoFiles looks for it;
    // otherwise runs would share files with each other and with the real account.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    shell.setProcessEnvironment(environment);
    // Both streams end up in one text, so a test can look for a message without knowing where it
    // was written.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends runuser's own options, so the ones that follow reach the shell.
    if (asUser.isEmpty())
        shell.start(QStringLiteral(QUENDAL_PATH), arguments);
    else
        shell.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), asUser, QStringLiteral("--"),
                                QStringLiteral(QUENDAL_PATH)} +
                        arguments);
    // Also false when the program could not be started. The failure is recorded but does not stop
    // the test, which still gets a ShellRun back.
    EXPECT_TRUE(shell.waitForFinished(60000));
    return {shell.exitCode(), QString::fromUtf8(shell.readAll())};
}

TEST(Shell, ScreenshotPicturesTheEmbeddedWindowWithItsCaption) {
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("ventana.png"));
    // The password is passed only to check below that the output does not repeat it.
    const ShellRun run = runShell({QStringLiteral("--screenshot"), picture,
                                   QStringLiteral("--password"), QStringLiteral("s3creta")},
                                  home);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(picture)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("s3creta")));
    const QImage image(picture);
    // A missing or unreadable file gives a null image, so this also proves that the picture was
    // written.
    ASSERT_FALSE(image.isNull());
    // These are lower limits: a larger picture passes.
    EXPECT_GE(image.width(), 724);
    EXPECT_GE(image.height(), 441);
}

TEST(Shell, ReportsAMissingModuleAndFails) {
    QTemporaryDir home;
    const ShellRun run =
        runShell({QStringLiteral("--module"), home.filePath(QStringLiteral("no.sdql")),
                  QStringLiteral("--screenshot"), home.filePath(QStringLiteral("x.png"))},
                 home);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("No se pudo cargar el módulo")))
        << run.output.toStdString();
}

TEST(Shell, NamesAMissingExport) {
    QTemporaryDir home;
    // A real shared library that is not a module.
    const ShellRun run =
        runShell({QStringLiteral("--module"), QStringLiteral(CORE_LIBRARY_PATH),
                  QStringLiteral("--screenshot"), home.filePath(QStringLiteral("x.png"))},
                 home);
    // The library itself can be loaded, so the run gets as far as looking up the entry point and
    // must give a different message from the one for a missing file.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("no exporta la función QOpLoadDll")))
        << run.output.toStdString();
}

TEST(Shell, RefusesACompanyOrAFileItCannotUseWithAMessageAndAFailure) {
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("x.png"));
    const QString empty = home.filePath(QStringLiteral("vacia.sqlite"));
    // Opening for writing is enough to create a file of zero bytes; the temporary QFile closes it
    // at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const struct {
        QStringList arguments;
        QString says;
    } cases[] = {
        {{QStringLiteral("--company"), QStringLiteral("99")},
         QStringLiteral("La empresa 99 no existe")},
        {{QStringLiteral("--alias"), empty},
         QStringLiteral("no es una base de datos de Quendal: el archivo está vacío")},
    };
    for (const auto& c : cases) {
        const ShellRun run =
            runShell(c.arguments + QStringList{QStringLiteral("--screenshot"), picture}, home);
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(picture));
    }
    // The refused file must not have been filled with tables on the way to the error.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST(Shell, RefusesAReadOnlyDatabaseNamingTheFixAndLeavesItAsItWas) {
    QTemporaryDir home;
    const QString database = home.filePath(QStringLiteral("quendal.sqlite"));
    const QString picture = home.filePath(QStringLiteral("x.png"));
    // The path does not exist yet, so this run creates a good database; the second run then
    // differs only in the file's permissions.
    ASSERT_EQ(
        runShell({QStringLiteral("--alias"), database, QStringLiteral("--screenshot"), picture},
                 home)
            .exitCode,
        0);
    // The last check takes a missing picture as proof that the refused run drew nothing, so the
    // first run's picture has to go.
    QFile::remove(picture);
    // Root may write any file: the shell then runs as nobody, who owns the read-only file.
    QString user;
    if (::geteuid() == 0) {
        user = QStringLiteral("nobody");
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(database.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
        // A QTemporaryDir is open to its owner alone. Others get read and search permission here,
        // so that nobody can reach the database inside.
        ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther));
        // The build folder may be closed to nobody. The run below would then fail for that reason
        // and prove nothing about the database, so the test is skipped.
        if (runShell({QStringLiteral("--version")}, home, user).exitCode != 0)
            GTEST_SKIP() << "nobody cannot run the built quendal";
    }
    // Reading stays allowed, so the missing write permission is the only obstacle.
    ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadOther));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const ShellRun run = runShell(
        {QStringLiteral("--alias"), database, QStringLiteral("--screenshot"), picture}, home, user);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("es de solo lectura y no se podrían guardar "
                                                   "los cambios; dé permiso de escritura")))
        << run.output.toStdString();
    // Opened afresh, so the comparison reads the file from its start as the refused run left it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFile::exists(picture));
}

TEST(Shell, AnswersHelpAndVersionWithoutADisplay) {
    QTemporaryDir home;
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        // runShell is not used here because it sets the offscreen platform, and this test needs an
        // environment that names no platform or display at all.
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral(QUENDAL_PATH), {option});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // The two streams are kept apart here, so a warning on standard error cannot come before
        // the expected first word.
        EXPECT_TRUE(shell.readAllStandardOutput().startsWith(
            option == QLatin1String("--help") ? "Usage:" : "quendal "));
    }
}

// The daemon on loopback without TLS, serving a demo database with the user ANA.
class Daemon {
public:
    // Three child processes run in order: a shell run that creates the database, a daemon run that
    // adds the user and ends, and the daemon that stays up. A failed step is recorded with EXPECT,
    // as ASSERT cannot be used in a constructor, and the later steps still run.
    explicit Daemon(const QTemporaryDir& home) {
        database_ = home.filePath(QStringLiteral("servidor.sqlite"));
        const ShellRun created =
            runShell({QStringLiteral("--alias"), database_, QStringLiteral("--screenshot"),
                      home.filePath(QStringLiteral("local.png"))},
                     home);
        EXPECT_EQ(created.exitCode, 0) << created.output.toStdString();
        QProcess add;
        add.start(QStringLiteral(DAEMON_PATH),
                  {QStringLiteral("--database"), database_, QStringLiteral("--add-user"),
                   QStringLiteral("ANA"), QStringLiteral("--companies"), QStringLiteral("1,2")});
        // The password goes in through standard input; closing the channel tells the child that no
        // more is coming.
        add.write("clave-de-ana\n");
        add.closeWriteChannel();
        EXPECT_TRUE(add.waitForFinished(30000));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system choose a free port, so daemons of tests running side by side do
        // not collide. The real number is known only from the log.
        process_.start(QStringLiteral(DAEMON_PATH),
                       {QStringLiteral("--database"), database_, QStringLiteral("--insecure-tcp"),
                        QStringLiteral("--port"), QStringLiteral("0")});
        // The daemon says where it listens: "... escuchando en 127.0.0.1:PORT ...".
        const QRegularExpression listening(QStringLiteral("escuchando en 127\\.0\\.0\\.1:(\\d+)"));
        while (port_.isEmpty() && process_.waitForReadyRead(10000)) {
            log_ += QString::fromUtf8(process_.readAll());
            port_ = listening.match(log_).captured(1);
        }
        EXPECT_FALSE(port_.isEmpty()) << log_.toStdString();
    }
    ~Daemon() {
        // Asks the daemon to end by itself; if it is still running after the wait, the QProcess
        // destructor kills it.
        process_.terminate();
        process_.waitForFinished(10000);
    }
    QString address() const { return QStringLiteral("127.0.0.1:") + port_; }
    // Reading takes the output away from the process, so log_ keeps the only copy and every reader
    // must add to it.
    QString log() {
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }
    // Whether the log says `text` within ten seconds.
    bool logs(const QString& text) {
        // At most 100 waits of 100 ms. The log is tested before the counter, so what arrives
        // during the last wait still counts, and text already there costs no wait.
        for (int wait = 0; !log().contains(text) && wait < 100; ++wait)
            process_.waitForReadyRead(100);
        return log_.contains(text);
    }

private:
    QString database_;
    QProcess process_;
    QString port_;
    QString log_;
};

TEST(Shell, SignsOnToTheNetworkServerWithAPassword) {
    QTemporaryDir home;
    Daemon daemon(home);
    const QStringList remote{
        QStringLiteral("--protocol"),   QStringLiteral("tcp"),
        QStringLiteral("--server"),     daemon.address(),
        QStringLiteral("--user"),       QStringLiteral("ANA"),
        QStringLiteral("--company"),    QStringLiteral("2"),
        QStringLiteral("--screenshot"), home.filePath(QStringLiteral("r.png"))};
    const ShellRun good = runShell(
        remote + QStringList{QStringLiteral("--password"), QStringLiteral("clave-de-ana")}, home);
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    EXPECT_FALSE(QImage(home.filePath(QStringLiteral("r.png"))).isNull());

    const ShellRun bad = runShell(
        remote + QStringList{QStringLiteral("--password"), QStringLiteral("otra-clave")}, home);
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.output.contains(QStringLiteral("incorrectos"))) << bad.output.toStdString();

    // The company is given twice, 2 from the shared arguments and then 3. The message must name 3,
    // so the later value has to win; ANA was added for companies 1 and 2 only.
    const ShellRun notHers =
        runShell(remote + QStringList{QStringLiteral("--password"), QStringLiteral("clave-de-ana"),
                                      QStringLiteral("--company"), QStringLiteral("3")},
                 home);
    EXPECT_NE(notHers.exitCode, 0);
    EXPECT_TRUE(notHers.output.contains(QStringLiteral("no tiene acceso a la empresa 3")))
        << notHers.output.toStdString();
    // Neither password, right or wrong, may show up in what the shell prints or in the daemon's
    // log.
    for (const QString& output : {good.output, bad.output, daemon.log()}) {
        EXPECT_FALSE(output.contains(QStringLiteral("clave-de-ana")));
        EXPECT_FALSE(output.contains(QStringLiteral("otra-clave")));
    }
}

// The files the shell made where it keeps the demo database.
QStringList demoFiles(const QTemporaryDir& home) {
    QStringList files;
    // A folder that was never created yields no files, so the list is simply empty.
    for (QDirIterator it(home.filePath(QStringLiteral("data")), QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next();
    return files;
}

TEST(Shell, ANamedServerIsReachedOverTlsOrRefusedAndNeverStandsInALocalFile) {
    QTemporaryDir home;
    Daemon daemon(home); // it speaks plain TCP, not TLS
    const struct {
        QStringList arguments;
        QString says;
    } cases[] = {
        {{QStringLiteral("--server"), daemon.address()}, QStringLiteral("TLS")},
        {{QStringLiteral("--protocol"), QStringLiteral("local"), QStringLiteral("--server"),
          daemon.address()},
         QStringLiteral("El protocolo local no llega al servidor %1: use --protocol tls")
             .arg(daemon.address())},
        {{QStringLiteral("--protocol"), QStringLiteral("tls")},
         QStringLiteral("El protocolo tls necesita el servidor: --server máquina:puerto.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ShellRun run = runShell(
            c.arguments + QStringList{QStringLiteral("--user"), QStringLiteral("ANA"),
                                      QStringLiteral("--password"), QStringLiteral("clave-de-ana"),
                                      QStringLiteral("--screenshot"),
                                      home.filePath(QStringLiteral("r.png"))},
            home);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QStringLiteral("demostración")));
        // The daemon's database lies directly in the home, not under "data", so a file found here
        // could only be a local database made in place of the server.
        EXPECT_EQ(demoFiles(home), QStringList());
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("r.png"))));
    }
}

// Without --user the shell signs on as the login name in upper case, as user codes are stored:
// the daemon names the user it was sent when it refuses the password.
TEST(Shell, SignsOnAsTheLoginNameInUpperCase) {
    QTemporaryDir home;
    Daemon daemon(home);
    const QByteArray login = qgetenv("USER");
    // runShell copies this process's environment, so the name must be set before the call; it is
    // put back right after for the tests that follow.
    qputenv("USER", "ana");
    const ShellRun run =
        runShell({QStringLiteral("--protocol"), QStringLiteral("tcp"), QStringLiteral("--server"),
                  daemon.address(), QStringLiteral("--password"), QStringLiteral("otra-clave"),
                  QStringLiteral("--screenshot"), home.filePath(QStringLiteral("r.png"))},
                 home);
    qputenv("USER", login);
    EXPECT_NE(run.exitCode, 0);
    // The line break marks the end of the name, so a longer one beginning with ANA does not match.
    // The daemon writes in its own time, hence the wait.
    EXPECT_TRUE(daemon.logs(QStringLiteral("para el usuario ANA\n"))) << daemon.log().toStdString();
}

} // namespace
