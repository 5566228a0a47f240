// The multi-user office of docs/operations.md, step by step on the PostgreSQL test cluster: a
// certificate authority and the daemon's certificate, init with the three roles, users, the
// daemon over TLS with its settings file, the desktop signing on headless, and an insert from one
// desktop seen from another.
#include "Assignments.h"
#include "DaemonRunner.h"
#include "LoadedModule.h"
#include "PostgresFixture.h"

#include "appserver/ConnectRemote.h"
#include "host/core/Application.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// The provider BEA reads through, and the object the daemon's log must name for ANA's insert.
const QString kMain = QStringLiteral("DtsPRlEmtal");

// Uses the test cluster of PostgresFixture but makes a database and three roles of its own through
// the daemon's init command. Certificates, settings, the desktop's data and the screenshot go into
// one temporary directory.
class MultiUserRecipeTest : public PostgresFixture {
protected:
    void SetUp() override {
        PostgresFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // setup would carry on after it.
        if (IsSkipped())
            return;
        const QHash<QString, QString> variables = testClusterVariables();
        // admin is still empty when this skips, and TearDown takes that as the sign that there is
        // nothing to drop.
        if (variables.value(QStringLiteral("QUENDAL_PG_ADMIN")).isEmpty())
            GTEST_SKIP() << "the test cluster has no administrator (QUENDAL_PG_ADMIN)";
        host = config.host;
        port = config.port.toInt();
        admin = variables.value(QStringLiteral("QUENDAL_PG_ADMIN"));
        adminPassword = variables.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"));
        // Roles belong to the whole cluster, not to one database, so the process id keeps two runs
        // at the same time apart: process 4321 uses recipe_4321, recipe_4321_owner and so on.
        const QString prefix = QStringLiteral("recipe_%1").arg(QCoreApplication::applicationPid());
        database = prefix;
        roles = {prefix + QStringLiteral("_owner"), prefix + QStringLiteral("_writer"),
                 prefix + QStringLiteral("_reader")};
        ASSERT_TRUE(dir.isValid());
    }

    // GoogleTest runs this after a skipped or failed SetUp too, so it can't assume that the
    // database or the roles exist.
    void TearDown() override {
        if (admin.isEmpty())
            return;
        // Connected to the postgres database, because PostgreSQL will not drop the database a
        // connection is using.
        const db::PostgresLogin login{host, port, QStringLiteral("postgres"), admin, adminPassword};
        waitUntilUnused(database, login);
        // FORCE ends connections that are still open, and IF EXISTS covers a test that stopped
        // before init made anything.
        raw(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database), login);
        // The roles go after the database: PostgreSQL refuses to drop a role that still owns
        // objects or holds rights in one.
        for (const QString& role : roles)
            raw(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), login);
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Step 1: the commands docs/operations.md gives, for the names the test reaches the daemon by.
    void makeCertificates() {
        // Runs in the temporary directory, so plain names such as ca.key land there. The channels
        // are merged because openssl reports its errors on the error channel, and the failure
        // message should show them.
        const auto openssl = [&](const QStringList& arguments) {
            QProcess process;
            process.setWorkingDirectory(dir.path());
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(QStringLiteral("openssl"), arguments);
            ASSERT_TRUE(process.waitForFinished(30'000));
            ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        };
        // Shared by both key requests. -nodes leaves the private key without a passphrase, so
        // nothing stops to ask for one.
        const QStringList ec{
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // The authority signs itself. CA:TRUE and keyCertSign are what allow it to sign the
        // daemon's certificate; without them a verifying client would reject the chain.
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{
                    QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Quendal CA"), QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"),
                    QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                    QStringLiteral("ca.pem")});
        // Only a request, with a new key of its own; the authority turns it into a certificate in
        // the last step.
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ec +
                QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                            QStringLiteral("-keyout"), QStringLiteral("server.key"),
                            QStringLiteral("-out"), QStringLiteral("server.csr")});
        // TLS clients compare the host they dialled with subjectAltName, so it has to hold
        // localhost, the name the desktops connect to.
        QFile extensions(file(QStringLiteral("server.ext")));
        ASSERT_TRUE(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                         "extendedKeyUsage=serverAuth\n");
        // Closed first so that the buffered text is on disk when openssl reads the file.
        extensions.close();
        // -CAcreateserial makes the authority's serial number file, which does not exist yet in a
        // new directory.
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                 QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("825"),
                 QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                 QStringLiteral("server.pem")});
    }

    // Step 3: the daemon's settings file, closed to everybody but its owner.
    void writeSettings() {
        QFile settings(file(QStringLiteral("appserver.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // One arg call fills all nine places in a single pass, so a percent sign and digit inside
        // a password or path are not taken for another place. No port for the daemon is written
        // here; it comes on the command line.
        settings.write(QStringLiteral("listen = 127.0.0.1\ncertificate = %1\nkey = %2\n"
                                      "backend = postgres\npg-host = %3\npg-port = %4\n"
                                      "pg-database = %5\npg-writer = %6\n"
                                      "pg-writer-password = %7\npg-reader = %8\n"
                                      "pg-reader-password = %9\n")
                           .arg(file(QStringLiteral("server.pem")),
                                file(QStringLiteral("server.key")), host, QString::number(port),
                                database, roles[1], writerPassword, roles[2], readerPassword)
                           .toUtf8());
        settings.close();
        ASSERT_TRUE(settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    // A desktop's session, trusting the office's authority as QUENDAL_APPSERVER_CA says.
    std::shared_ptr<appserver::AppServer> desktop(const QString& user, const QString& password) {
        // The variable is set only while the connection is made, so it doesn't leak into later
        // steps. The shell gets its own copy through its environment.
        qputenv("QUENDAL_APPSERVER_CA", file(QStringLiteral("ca.pem")).toUtf8());
        auto server = appserver::connectRemote(
            QStringLiteral("tls"), QStringLiteral("localhost:%1").arg(daemon.port()), QString());
        qunsetenv("QUENDAL_APPSERVER_CA");
        // Signs on for company 1, the one company that both ANA and BEA are given.
        server->signOn({user, password, 1});
        return server;
    }

    QString host;
    int port = 0;
    QString admin, adminPassword, database;
    QStringList roles; // owner, writer, reader
    // Each password is a distinctive text with the process id, so the search of the log at the end
    // can't match it by chance.
    QString writerPassword = QStringLiteral("escritor-%1").arg(QCoreApplication::applicationPid());
    QString readerPassword = QStringLiteral("lector-%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it, while the certificate and settings it was
    // started with still exist.
    DaemonProcess daemon;
};

TEST_F(MultiUserRecipeTest, FromCertificatesToAnInsertSeenFromASecondDesktop) {
    makeCertificates();

    // Step 2: the database, its roles and its tables, the passwords from the environment.
    qputenv("QUENDAL_PG_WRITER_PASSWORD", writerPassword.toUtf8());
    qputenv("QUENDAL_PG_READER_PASSWORD", readerPassword.toUtf8());
    qputenv("QUENDAL_PG_ADMIN_PASSWORD", adminPassword.toUtf8());
    // The order of roles matters: owner, writer and reader are taken by position here and again in
    // the settings file.
    const CommandResult made = runDaemonCommand(
        {QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--backend"),
         QStringLiteral("postgres"), QStringLiteral("--pg-admin"), admin,
         QStringLiteral("--pg-host"), host, QStringLiteral("--pg-port"), QString::number(port),
         QStringLiteral("--pg-database"), database, QStringLiteral("--pg-owner"), roles[0],
         QStringLiteral("--pg-writer"), roles[1], QStringLiteral("--pg-reader"), roles[2]});
    // Cleared before the result is checked, so a failed init doesn't leave them behind, and the
    // shell started later, which copies this process's environment, doesn't receive them.
    for (const char* name :
         {"QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER_PASSWORD", "QUENDAL_PG_ADMIN_PASSWORD"})
        qunsetenv(name);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    // Steps 3 and 4: the settings, two users and the daemon over TLS.
    writeSettings();
    const QString settings = file(QStringLiteral("appserver.conf"));
    // Name and companies: ANA sees 1 and 2, BEA only 1, so the row they share must belong to
    // company 1.
    const QStringList users[] = {{QStringLiteral("ANA"), QStringLiteral("1,2")},
                                 {QStringLiteral("BEA"), QStringLiteral("1")}};
    for (const QStringList& user : users) {
        // The password goes in on standard input as one line, such as clave-de-ANA, and stays off
        // the command line.
        const CommandResult added =
            runDaemonCommand({QStringLiteral("--config"), settings, QStringLiteral("--add-user"),
                              user[0], QStringLiteral("--companies"), user[1]},
                             "clave-de-" + user[0].toUtf8() + '\n');
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    }
    // Port 0 leaves the choice of a free port to the system, so runs don't collide; daemon.port()
    // gives the real one to the clients below.
    ASSERT_TRUE(daemon.start(
        {QStringLiteral("--config"), settings, QStringLiteral("--port"), QStringLiteral("0")}))
        << daemon.output().toStdString();
    EXPECT_TRUE(daemon.output().contains(QStringLiteral("(tls)")));

    // Step 5: the desktop signs on headless and shows the window.
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform draws without a display, and the data directory below keeps the run
    // away from the files of whoever runs the tests.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), file(QStringLiteral("data")));
    environment.insert(QStringLiteral("QUENDAL_APPSERVER_CA"), file(QStringLiteral("ca.pem")));
    environment.insert(QStringLiteral("QUENDAL_PASSWORD"), QStringLiteral("clave-de-ANA"));
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    const QString picture = file(QStringLiteral("ventana.png"));
    shell.start(QStringLiteral(QUENDAL_PATH),
                {QStringLiteral("--protocol"), QStringLiteral("tls"), QStringLiteral("--server"),
                 QStringLiteral("localhost:%1").arg(daemon.port()), QStringLiteral("--user"),
                 QStringLiteral("ANA"), QStringLiteral("--company"), QStringLiteral("1"),
                 QStringLiteral("--screenshot"), picture});
    ASSERT_TRUE(shell.waitForFinished(60'000));
    const QString shown = QString::fromUtf8(shell.readAll());
    ASSERT_EQ(shell.exitCode(), 0) << shown.toStdString();
    // A zero exit code doesn't prove that the picture was written; QImage is null when the file is
    // missing or can't be read.
    EXPECT_FALSE(QImage(picture).isNull());

    // ANA's desktop inserts through the module's own dataset...
    const auto ana = desktop(QStringLiteral("ANA"), QStringLiteral("clave-de-ANA"));
    const QVariantMap row = newAssignment(*ana);
    // The factory hands out the session already signed on as ANA, so what the module opens under
    // tls goes through it with no second sign-on.
    host::registerServerFactory(QStringLiteral("tls"), [ana] { return ana; });
    gStCodiUsua = QStringLiteral("ANA");
    gStTipoUsuario = QStringLiteral("A");
    host::Application()->Tag = 1;
    LoadedModule module;
    // loadW returns a window handle; find gives null unless it belongs to a widget of this
    // process.
    ASSERT_NE(QWidget::find(static_cast<WId>(module.loadW(
                  QStringLiteral("tls"), QString(), QString(), QStringLiteral("14.0;2026-12-24")))),
              nullptr);
    // Looked up by object name through the whole tree under Application, so it can only be found
    // once the module is loaded.
    auto* assignments =
        host::Application()->findChild<host::SClientDataSet*>(QStringLiteral("QryRlEmtal"));
    ASSERT_NE(assignments, nullptr);
    assignments->Append();
    // Only these three columns are filled in. The company and ACT_USUA are not set here, yet the
    // read below expects company 1 and ANA in them.
    for (const char* column : {"COD_EMPL", "COD_PREN", "COD_TALL"})
        assignments->FieldByName(QLatin1String(column))->SetValue(row.value(QLatin1String(column)));
    assignments->Post();
    module.unload();

    // ... and BEA's desktop sees it, stamped with ANA's name.
    const auto bea = desktop(QStringLiteral("BEA"), QStringLiteral("clave-de-BEA"));
    const appserver::ResultSet seen = bea->open(
        kServer, kMain,
        QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = :COD_EMPL AND "
                       "COD_PREN = :COD_PREN"),
        {{QStringLiteral("COD_EMPL"), row.value(QStringLiteral("COD_EMPL"))},
         {QStringLiteral("COD_PREN"), row.value(QStringLiteral("COD_PREN"))}});
    // Must hold before rows[0] is used below; it also rules out a row inserted twice.
    ASSERT_EQ(seen.rows.size(), 1);
    // The position of ACT_USUA among the columns. If it were missing this would be the number of
    // columns, and value() would give an empty value that fails the check instead of reading out
    // of range.
    const qsizetype user = std::find_if(seen.columns.begin(), seen.columns.end(),
                                        [](const appserver::Column& c) {
                                            return c.name == QLatin1String("ACT_USUA");
                                        }) -
                           seen.columns.begin();
    // Trimmed because a fixed-width column comes back padded with blanks.
    EXPECT_EQ(seen.rows[0].value(user).toString().trimmed(), QStringLiteral("ANA"));

    // Stopped before its output is collected, so the log also holds what it writes while closing
    // down.
    ASSERT_EQ(daemon.stop(), 0);
    // Joins the output of the daemon, the desktop shell and init, so the search for passwords
    // covers all three.
    const QString log = daemon.output() + shown + made.output;
    EXPECT_TRUE(log.contains(QStringLiteral("usuario=ANA operación=apply objeto=DtsPRlEmtal")))
        << log.toStdString();
    for (const QString& secret : {writerPassword, readerPassword, adminPassword,
                                  QStringLiteral("clave-de-ANA"), QStringLiteral("clave-de-BEA")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

} // namespace
