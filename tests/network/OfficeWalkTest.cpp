// A small office's administrator on one PostgreSQL server, with the commands of the operations
// guide: production and a training database with the default roles, a backup while the clerks
// save, a restore into a new database, an upgrade of a database of the old schema, and a user
// disabled.
#include "ConflictingWrites.h"
#include "DaemonRunner.h"
#include "OldSchema.h"
#include "PostgresFixture.h"

#include <appserver/PostgresServer.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <list>

using appserver::Error;

namespace {

const QString kAnaPassword = QStringLiteral("clave de Ana");

// The office's databases beside the test cluster's own, with the commands that the administrator
// types and the daemons and desktops (clients) that the clerks use.
class OfficeWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = testCluster();
        if (!found)
            GTEST_SKIP() << "No PostgreSQL test server (see tests/support/PostgresFixture.h)";
        ASSERT_TRUE(dir.isValid());
        const QHash<QString, QString> variables = testClusterVariables();
        admin = {found->host, found->port.toInt(), QStringLiteral("postgres"),
                 variables.value(QStringLiteral("QUENDAL_PG_ADMIN")),
                 variables.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"))};
        if (admin.user.isEmpty())
            GTEST_SKIP() << "the test cluster has no administrator (QUENDAL_PG_ADMIN)";
        // The test cluster's writer and reader bear the default names, quendal_writer and
        // quendal_reader; the office's databases use them and the default owner.
        cluster = *found;
        ownerExisted =
            !rawQuery(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = '%1'").arg(kOwner),
                      admin)
                 .isEmpty();
        production = QStringLiteral("quendal_%1").arg(QCoreApplication::applicationPid());
        training = production + QStringLiteral("_formacion");
        restored = production + QStringLiteral("_nueva");
        old = production + QStringLiteral("_antigua");
        // The administrator's shell holds the roles' passwords, as the guide has them exported.
        exportPasswords(cluster.writerPassword);
        qputenv("QUENDAL_PG_ADMIN_PASSWORD", admin.password.toUtf8());
    }

    void TearDown() override {
        daemons.clear();
        for (const char* name : {"QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER_PASSWORD",
                                 "QUENDAL_PG_ADMIN_PASSWORD"})
            qunsetenv(name);
        if (admin.user.isEmpty())
            return;
        for (const QString& made : {production, training, restored, old}) {
            waitUntilUnused(made, admin);
            rawQuery(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(made), admin);
        }
        if (!ownerExisted)
            rawQuery(QStringLiteral("DROP ROLE IF EXISTS %1").arg(kOwner), admin);
    }

    void exportPasswords(const QString& writerPassword) const {
        qputenv("QUENDAL_PG_WRITER_PASSWORD", writerPassword.toUtf8());
        qputenv("QUENDAL_PG_READER_PASSWORD", cluster.readerPassword.toUtf8());
    }

    // The database options of every command on `database`, and the administrator who works on
    // it (the guide's runuser -u postgres on the socket; here the cluster's administrator on TCP).
    QStringList on(const QString& database) const {
        return {QStringLiteral("--backend"),     QStringLiteral("postgres"),
                QStringLiteral("--pg-host"),     cluster.host,
                QStringLiteral("--pg-port"),     cluster.port,
                QStringLiteral("--pg-database"), database,
                QStringLiteral("--pg-writer"),   cluster.writer,
                QStringLiteral("--pg-reader"),   cluster.reader,
                QStringLiteral("--pg-admin"),    admin.user};
    }
    QStringList init(const QString& database, const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("init")} + extra + on(database) +
               QStringList{QStringLiteral("--pg-owner"), kOwner};
    }

    // quendal-appserver with `arguments`; what it says never holds a password.
    CommandResult run(const QStringList& arguments, const QByteArray& input = {}) const {
        const CommandResult result = runDaemonCommand(arguments, input);
        for (const QString& secret :
             {cluster.writerPassword, cluster.readerPassword, admin.password})
            EXPECT_FALSE(result.output.contains(secret)) << result.output.toStdString();
        return result;
    }

    // The settings file of the daemons and user commands of `database`, as the guide writes it.
    QString settingsOf(const QString& database) const {
        const QString path = dir.filePath(database + QStringLiteral(".conf"));
        appserver::PostgresConfig settings = cluster;
        settings.database = database;
        writeDaemonConfig(path, settings);
        return path;
    }
    CommandResult addAna(const QString& database, const QString& companies) const {
        return run({QStringLiteral("--config"), settingsOf(database), QStringLiteral("--add-user"),
                    QStringLiteral("ANA"), QStringLiteral("--companies"), companies},
                   kAnaPassword.toUtf8() + '\n');
    }
    QStringList daemonArguments(const QString& database) const {
        return {QStringLiteral("--config"),
                settingsOf(database),
                QStringLiteral("--port"),
                QStringLiteral("0"),
                QStringLiteral("--insecure-tcp"),
                QStringLiteral("--workers"),
                QStringLiteral("4")};
    }
    // A daemon serving `database`; its port, 0 when it did not start.
    quint16 serve(const QString& database) {
        DaemonProcess& daemon = daemons.emplace_back();
        EXPECT_TRUE(daemon.start(daemonArguments(database))) << daemon.output().toStdString();
        return daemon.port();
    }
    static std::unique_ptr<appserver::RemoteAppServer> signOn(quint16 port) {
        auto session = std::make_unique<appserver::RemoteAppServer>(
            QStringLiteral("127.0.0.1"), port, appserver::Channel::LoopbackTcp);
        session->signOn({QStringLiteral("ANA"), kAnaPassword, 1});
        return session;
    }

    db::PostgresLogin adminIn(const QString& database) const {
        db::PostgresLogin login = admin;
        login.database = database;
        return login;
    }
    // The database an older version made: init's roles, database and grants, with the tables
    // of the schema from before the history, made by their owner with their row security and
    // grants, and one user.
    void makeOldDatabase() {
        const CommandResult made = run(init(old));
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        dropAllTables(adminIn(old));
        rawQuery(QStringLiteral("SET ROLE %1; %2; %3; "
                                "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA "
                                "public TO %4; GRANT SELECT ON ALL TABLES IN SCHEMA public TO %5; "
                                "REVOKE ALL ON GN_USUAR, GN_USEMP, GN_LECTO FROM %5")
                     .arg(kOwner, databaseBeforeHistory(true),
                          appserver::postgresRowSecurityInstallation(), cluster.writer,
                          cluster.reader),
                 adminIn(old));
        const CommandResult added = addAna(old, QStringLiteral("1"));
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    }

    static inline const QString kOwner = QStringLiteral("quendal_owner");
    QTemporaryDir dir;
    appserver::PostgresConfig cluster;
    db::PostgresLogin admin;
    bool ownerExisted = true;
    QString production, training, restored, old;
    std::list<DaemonProcess> daemons;
};

TEST_F(OfficeWalkTest, ProductionTrainingBackupUnderLoadRestoreUpgradeAndADisabledUser) {
    // 1. Production with the demo data, a user and its daemon.
    const CommandResult made = run(init(production, {QStringLiteral("--demo")}));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ASSERT_EQ(addAna(production, QStringLiteral("1,2")).exitCode, 0);
    const quint16 port = serve(production);
    const auto session = signOn(port);
    const QList<QVariantMap> rows = contestedRows(*session, 8);

    // 2. A training database with the same roles. A mistyped password is refused and changes
    // nothing; with production's, init uses the roles as they are.
    exportPasswords(QStringLiteral("clave-mal-escrita"));
    const CommandResult mistyped = run(init(training, {QStringLiteral("--demo")}));
    exportPasswords(cluster.writerPassword);
    EXPECT_EQ(mistyped.exitCode, 1);
    EXPECT_TRUE(mistyped.output.contains(
        QStringLiteral("No se pudo iniciar sesión como %1, que ya existía").arg(cluster.writer)))
        << mistyped.output.toStdString();
    const CommandResult trained = run(init(training, {QStringLiteral("--demo")}));
    ASSERT_EQ(trained.exitCode, 0) << trained.output.toStdString();
    EXPECT_TRUE(trained.output.contains(
        QStringLiteral("estos roles ya existían y se usan como estaban: %1, %2, %3")
            .arg(kOwner, cluster.writer, cluster.reader)))
        << trained.output.toStdString();
    // Production: the open session, a new sign-on and a daemon started afresh.
    contestedRows(*session, 8);
    contestedRows(*signOn(port), 8);
    contestedRows(*signOn(serve(production)), 8);
    daemons.pop_back();

    // 3. A backup while eight clients save through the production daemon.
    const QString copy = dir.filePath(QStringLiteral("quendal-2027-01-02.dump"));
    CommandResult backup;
    const WritesAroundCommand writes = writeWhile(
        rows, 8, [&](int) { return signOn(port); },
        [&] {
            backup = run(QStringList{QStringLiteral("backup"), copy} + on(production));
        });
    ASSERT_EQ(backup.exitCode, 0) << backup.output.toStdString();
    EXPECT_TRUE(backup.output.contains(QStringLiteral("versión 1 del esquema")))
        << backup.output.toStdString();

    // 4. The copy restored into a new database with the same roles, and served.
    const CommandResult restore = run(QStringList{QStringLiteral("restore"), copy} + on(restored) +
                                      QStringList{QStringLiteral("--pg-owner"), kOwner});
    ASSERT_EQ(restore.exitCode, 0) << restore.output.toStdString();
    EXPECT_TRUE(restore.output.contains(QStringLiteral("restaurada")))
        << restore.output.toStdString();
    expectAcknowledgedInCopy(writes, [&](const QString& sql) {
        QList<qint64> numbers;
        for (const QVariantList& row : rawQuery(sql, adminIn(restored)))
            numbers << qint64(row.value(0).toDouble());
        return numbers;
    });
    ASSERT_FALSE(writes.beforeCommand[0].isEmpty());
    const auto fromCopy = signOn(serve(restored));
    EXPECT_GE(reread(*fromCopy, rows[0]).value(QStringLiteral("CAS_CONT")).toInt(),
              writes.beforeCommand[0].constLast());

    // 5. A database of the schema from before the history: refused until upgraded, then served.
    makeOldDatabase();
    DaemonProcess refused;
    EXPECT_FALSE(refused.start(daemonArguments(old)));
    EXPECT_TRUE(refused.output().contains(QStringLiteral("«quendal-appserver upgrade»")))
        << refused.output().toStdString();
    const CommandResult upgraded = run(QStringList{QStringLiteral("upgrade")} + on(old));
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output.toStdString();
    EXPECT_TRUE(
        upgraded.output.contains(QStringLiteral("con las tablas nuevas GN_HISTO, GN_VERSI")))
        << upgraded.output.toStdString();
    const auto upgradedSession = signOn(serve(old));
    const QVariantMap assignment = reread(*upgradedSession, {{QStringLiteral("COD_EMPR"), 1},
                                                             {QStringLiteral("COD_EMPL"), 77},
                                                             {QStringLiteral("COD_PREN"), 5}});
    EXPECT_EQ(assignment.value(QStringLiteral("COD_TALL")).toString().trimmed(),
              QStringLiteral("M"));
    upgradedSession->apply(
        kServer, QStringLiteral("DtsPRlEmtal"),
        {appserver::ChangeKind::Update, assignment, {{QStringLiteral("CAS_CONT"), 1}}});

    // 6. The user disabled: refused at sign-on, and its open session ends at its next request.
    const CommandResult disabled = run({QStringLiteral("--config"), settingsOf(production),
                                        QStringLiteral("--disable-user"), QStringLiteral("ANA")});
    ASSERT_EQ(disabled.exitCode, 0) << disabled.output.toStdString();
    ASSERT_TRUE(daemons.front().waitForOutput(QStringLiteral("Usuario ANA desactivado")))
        << daemons.front().output().toStdString();
    EXPECT_EQ(errorOf(Error::Kind::Auth, [&] { signOn(port); }),
              QStringLiteral("El usuario ANA está desactivado; pida al administrador que lo "
                             "active."));
    EXPECT_EQ(errorOf(Error::Kind::Auth, [&] { contestedRows(*session, 8); }),
              QStringLiteral("El usuario ANA está desactivado; la sesión terminó."));
}

} // namespace
