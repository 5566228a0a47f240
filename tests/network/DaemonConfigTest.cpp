// The daemon's PostgreSQL settings: passwords kept off the command line, out of files others can
// read and out of the output; missing settings named.
#include "DaemonRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Written into the settings so that the tests can search the daemon's output for it.
const QString kSecret = QStringLiteral("secreto-del-escritor");

// Each test writes a configuration file, runs the daemon command on it and judges the exit code
// and the output. The tests expect 2 when the settings themselves are refused, and 1 when they are
// accepted but the connection fails or the task is refused.
class DaemonConfigTest : public ::testing::Test {
protected:
    // A configuration file holding `lines`, with `permissions`.
    QString configFile(const QString& lines,
                       QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        // The path is the same on every call, so a test that runs several cases replaces the file
        // each time, and only the latest contents and permissions count.
        const QString path = dir.filePath(QStringLiteral("quendal-appserver.conf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.toUtf8());
        // Closing flushes the text to disk before the daemon process reads it.
        file.close();
        // Set explicitly, since the mode of a newly created file depends on the umask and a reused
        // file keeps its earlier one.
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }

    // Runs without TLS, so no certificate is needed; `extra` goes after the other arguments.
    CommandResult serve(const QString& lines, const QStringList& extra = {},
                        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        return runDaemonCommand(QStringList{QStringLiteral("--config"),
                                            configFile(lines, permissions),
                                            QStringLiteral("--insecure-tcp")} +
                                extra);
    }

    QTemporaryDir dir;
};

// Complete except for the passwords, which tests add when they need them. It ends in a newline so
// that further settings can be appended directly.
const QString kPostgres = QStringLiteral("backend = postgres\n"
                                         "pg-host = 127.0.0.1\n"
                                         "pg-port = 1\n" // nobody listens there
                                         "pg-database = quendal\n"
                                         "pg-writer = escritor\n"
                                         "pg-reader = lector\n");

TEST_F(DaemonConfigTest, PasswordsInAFileOthersCanReadAreRefused) {
    const QString lines = kPostgres + QStringLiteral("pg-writer-password = ") + kSecret;
    // Group and others are tried separately, so a check that looked at only one of the two would
    // fail.
    for (const QFile::Permissions open :
         {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther}) {
        const CommandResult result = serve(lines, {}, open);
        EXPECT_EQ(result.exitCode, 2) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QLatin1String("chmod 600")))
            << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(kSecret));
    }
    // Without passwords the same file may be read by anyone.
    const CommandResult open = serve(
        kPostgres, {}, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Only the hint about permissions is ruled out; how this run ends otherwise is left open.
    EXPECT_FALSE(open.output.contains(QLatin1String("chmod 600"))) << open.output.toStdString();
}

TEST_F(DaemonConfigTest, PasswordsAreNotTakenFromTheCommandLine) {
    for (const char* option : {"--pg-writer-password", "--pg-reader-password"}) {
        const CommandResult result = serve(kPostgres, {QString::fromLatin1(option), kSecret});
        EXPECT_EQ(result.exitCode, 2) << option;
        // The option must be refused before any connection is tried, so the connection error must
        // not appear.
        EXPECT_FALSE(result.output.contains(QLatin1String("No se pudo conectar")))
            << result.output.toStdString();
    }
}

TEST_F(DaemonConfigTest, AFailedConnectionNamesTheDatabaseButNotThePassword) {
    // The file keeps its default owner-only mode and has both passwords, so the run gets past the
    // checks on settings and reaches the connection to port 1.
    const CommandResult result =
        serve(kPostgres + QStringLiteral("pg-writer-password = ") + kSecret +
              QStringLiteral("\npg-reader-password = ") + kSecret);
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QLatin1String("quendal en 127.0.0.1:1")))
        << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(kSecret)) << result.output.toStdString();
}

TEST_F(DaemonConfigTest, MissingOrUnknownSettingsAreNamed) {
    // Each case has one defect, so the message can be tied to it: the first three each leave out a
    // different setting, 70000 exceeds the highest port, 65535, and three hosts with two ports
    // cannot be paired. Those appended to kPostgres repeat a key it already sets, and expect the
    // later line to be the one judged.
    const struct {
        QString lines;
        const char* message;
    } cases[] = {
        {QStringLiteral("backend = postgres\npg-writer = e\npg-reader = l\n"),
         "Falta la opción pg-database."},
        {QStringLiteral("backend = postgres\npg-database = q\npg-reader = l\n"),
         "Falta la opción pg-writer."},
        {QStringLiteral("backend = postgres\npg-database = q\npg-writer = e\n"),
         "Falta la opción pg-reader."},
        {kPostgres + QStringLiteral("pg-port = 70000\n"), "pg-port debe ser un número"},
        {kPostgres + QStringLiteral("pg-port = 5432,x\n"), "pg-port debe ser un número"},
        {kPostgres + QStringLiteral("pg-host = a,,b\n"), "pg-host debe ser un servidor o varios"},
        {kPostgres + QStringLiteral("pg-host = a,b,c\npg-port = 1,2\n"),
         "pg-port debe tener un puerto para todos los servidores de pg-host o uno para cada uno "
         "(3), no 2."},
        {QStringLiteral("backend = oracle\ndatabase = q\n"), "Motor de base de datos desconocido"},
        {QStringLiteral("backend = sqlite\n"), "Falta la opción database."},
    };
    for (const auto& c : cases) {
        const CommandResult result = serve(c.lines);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        // The expected texts have accented letters, so they are decoded as UTF-8 and not Latin-1.
        EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.message)))
            << result.output.toStdString();
    }
}

// The administrator's tasks take the primary alone, whatever the servers the daemon follows.
TEST_F(DaemonConfigTest, DatabaseTasksRefuseSeveralServers) {
    // Two hosts with two ports satisfy the rule on matching counts, so the refusal has to come
    // from the task and not from the settings.
    const QString servers = QStringLiteral("pg-host = 127.0.0.1,127.0.0.1\npg-port = 1,2\n");
    const QString copy = dir.filePath(QStringLiteral("copia.dump"));
    for (const QStringList& task :
         {QStringList{QStringLiteral("init")}, QStringList{QStringLiteral("backup"), copy},
          QStringList{QStringLiteral("upgrade")}}) {
        // Calls the runner directly because serve() would add --insecure-tcp, an option for
        // serving clients.
        const CommandResult result = runDaemonCommand(
            QStringList{QStringLiteral("--config"), configFile(kPostgres + servers)} + task);
        EXPECT_EQ(result.exitCode, 1) << task.join(u' ').toStdString();
        EXPECT_TRUE(
            result.output.contains(QStringLiteral("Esta tarea se hace en el servidor principal")))
            << result.output.toStdString();
    }
    // A refused backup must not leave even an empty file behind.
    EXPECT_FALSE(QFile::exists(copy));
}

} // namespace
