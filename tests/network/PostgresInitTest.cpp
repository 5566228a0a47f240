// quendal-appserver init on PostgreSQL: the roles, the database, the tables and exactly the
// grants the daemon demands, ready for --add-user and for serving.
#include "DaemonRunner.h"
#include "PostgresFixture.h"

#include <appserver/RemoteAppServer.h>

#include <QCoreApplication>

namespace {

// Runs the daemon's init, upgrade and --add-user commands against a real PostgreSQL cluster and
// checks the outcome through catalog queries made as the administrator. SetUp picks names for a
// database and three roles. The helpers read those members at each call, so a test redirects the
// next command by assigning to database, owner, writer, reader or a password. The usual path is
// init(), then addAna(), then serve() and readsAsAna(), each needing the one before. TearDown
// drops databases first and roles after, by the names the members hold at that moment.
class PostgresInitTest : public PostgresFixture {
protected:
    void SetUp() override {
        PostgresFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here. admin.user is then still empty, which tells TearDown that there is nothing to
        // drop.
        if (IsSkipped())
            return;
        const QHash<QString, QString> cluster = testClusterVariables();
        // Signs in to the postgres database, because the test's own does not exist before init and
        // PostgreSQL does not let a session drop the database it is connected to.
        admin = {config.host, config.port.toInt(), QStringLiteral("postgres"),
                 cluster.value(QStringLiteral("QUENDAL_PG_ADMIN")),
                 cluster.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"))};
        if (admin.user.isEmpty())
            GTEST_SKIP() << "the test cluster has no administrator (QUENDAL_PG_ADMIN)";
        // The process number keeps simultaneous runs on one cluster apart. Tests within one
        // process share the names, so each depends on the TearDown before it. Process 123 gets
        // init_123_db, init_123_owner and so on, all lower case, so that unquoted SQL finds them
        // unchanged.
        const QString prefix = QStringLiteral("init_%1").arg(QCoreApplication::applicationPid());
        database = prefix + QStringLiteral("_db");
        owner = prefix + QStringLiteral("_owner");
        writer = prefix + QStringLiteral("_writer");
        reader = prefix + QStringLiteral("_reader");
    }

    void TearDown() override {
        if (admin.user.isEmpty())
            return;
        // Every database the test made, whose names all start with the first's.
        for (const QVariantList& made :
             raw(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE '%1%'")
                     .arg(QStringLiteral("init_%1_db").arg(QCoreApplication::applicationPid())),
                 admin)) {
            waitUntilUnused(made.value(0).toString(), admin);
            raw(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                    .arg(made.value(0).toString()),
                admin);
        }
        // Roles go after the databases: PostgreSQL refuses to drop a role that still owns objects
        // or holds grants, and those disappear with the databases.
        for (const QString& role : {reader, writer, owner})
            raw(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), admin);
    }

    // The daemon's command line for the new database, with the roles' passwords in the
    // environment as an operator would give them.
    CommandResult daemonCommand(const QStringList& arguments, const QByteArray& input = {}) {
        // The child process inherits these variables, so no password appears on its command line.
        // They are read from the members at each call, which lets a test change a password between
        // two commands.
        qputenv("QUENDAL_PG_WRITER_PASSWORD", writerPassword.toUtf8());
        qputenv("QUENDAL_PG_READER_PASSWORD", readerPassword.toUtf8());
        qputenv("QUENDAL_PG_ADMIN_PASSWORD", admin.password.toUtf8());
        const CommandResult result = runDaemonCommand(postgresArguments() + arguments, input);
        // Cleared so that a later child process sees just what its own helper sets: serve(), for
        // instance, must work without the administrator's password.
        for (const char* name : {"QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER_PASSWORD",
                                 "QUENDAL_PG_ADMIN_PASSWORD"})
            qunsetenv(name);
        // Holds for every command run through this helper, refused ones included: neither messages
        // nor errors may repeat a password.
        for (const QString& secret : {writerPassword, readerPassword, admin.password})
            EXPECT_FALSE(result.output.contains(secret)) << result.output.toStdString();
        return result;
    }

    // The owner is missing here because serving, --add-user and upgrade are run without it; init()
    // adds it. The values are those of the moment of the call.
    QStringList postgresArguments() const {
        return {QStringLiteral("--backend"),     QStringLiteral("postgres"),
                QStringLiteral("--pg-host"),     config.host,
                QStringLiteral("--pg-port"),     config.port,
                QStringLiteral("--pg-database"), database,
                QStringLiteral("--pg-writer"),   writer,
                QStringLiteral("--pg-reader"),   reader};
    }

    // Returns the result without judging it, since many tests expect a refusal. Options such as
    // --demo go in extra, after the administrator's name.
    CommandResult init(const QStringList& extra = {}) {
        return daemonCommand(QStringList{QStringLiteral("init"), QStringLiteral("--pg-owner"),
                                         owner, QStringLiteral("--pg-admin"), admin.user} +
                             extra);
    }

    // Starts a daemon on the database with the roles' passwords; false when it fails.
    bool serve(DaemonProcess& daemon) {
        // The administrator's password is left out on purpose: a daemon that serves has to manage
        // with the writer and the reader. Port 0 lets the system choose a free port, which
        // readsAsAna() takes from daemon.port(), so several daemons can run at once in one test.
        qputenv("QUENDAL_PG_WRITER_PASSWORD", writerPassword.toUtf8());
        qputenv("QUENDAL_PG_READER_PASSWORD", readerPassword.toUtf8());
        const bool started = daemon.start(
            postgresArguments() + QStringList{QStringLiteral("--insecure-tcp"),
                                              QStringLiteral("--port"), QStringLiteral("0")});
        qunsetenv("QUENDAL_PG_WRITER_PASSWORD");
        qunsetenv("QUENDAL_PG_READER_PASSWORD");
        return started;
    }
    // A new session of user ANA on the daemon reads assignments.
    static bool readsAsAna(const DaemonProcess& daemon) {
        // Needs a database made with --demo, or RL_EMTAL has no rows to return, and an earlier
        // addAna() on that same database. The password must match the one given there.
        appserver::RemoteAppServer remote(QStringLiteral("127.0.0.1"), daemon.port(),
                                          appserver::Channel::LoopbackTcp);
        remote.signOn({QStringLiteral("ANA"), QStringLiteral("clave-de-ana"), 1});
        return !remote
                    .open(kServer, QStringLiteral("DtsPRlEmtal"),
                          QStringLiteral("SELECT * FROM RL_EMTAL"), {})
                    .rows.isEmpty();
    }
    // The password travels as the command's input, ended by a newline, and not as an argument.
    // Users live in the database, so each new database needs its own call.
    CommandResult addAna() {
        return daemonCommand({QStringLiteral("--add-user"), QStringLiteral("ANA"),
                              QStringLiteral("--companies"), QStringLiteral("1")},
                             "clave-de-ana\n");
    }
    // Gives the first column of the first row, or an empty string when there are no rows, since
    // value(0) of an empty list is a default value. It queries the postgres database, so it suits
    // catalogs shared by the cluster, such as pg_roles and pg_database; tables need inDatabase().
    QString scalar(const QString& sql) const {
        return raw(sql, admin).value(0).value(0).toString();
    }

    // Tables, their owners and their grants are visible only from within their own database, so
    // those checks use a copy of the administrator's login pointed at it.
    db::PostgresLogin inDatabase() const {
        db::PostgresLogin login = admin;
        login.database = database;
        return login;
    }

    // An empty user here also means that SetUp did not get far enough to make anything; both
    // TearDown methods rely on it.
    db::PostgresLogin admin;
    QString database, owner, writer, reader;
    // Both passwords are awkward by design: a letter outside ASCII must survive the way from the
    // environment to the server, and single quotes and spaces would break an SQL literal that was
    // not escaped.
    QString writerPassword = QStringLiteral("escritor-Ñ-1");
    QString readerPassword = QStringLiteral("lector 'citado' 2");
};

TEST_F(PostgresInitTest, CreatesRolesTablesAndExactlyTheGrantsTheDaemonDemands) {
    const CommandResult made = init({QStringLiteral("--demo")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_TRUE(made.output.contains(QStringLiteral("con datos de demostración")));

    const QString ownerCanLogIn =
        raw(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = '%1'").arg(owner),
            admin)
            .value(0)
            .value(0)
            .toString();
    // The owner is a role without login: its tables can be changed only by a session that may take
    // on the role, as the administrator does with SET ROLE further down.
    EXPECT_EQ(ownerCanLogIn, QStringLiteral("f"));
    // Counts the strays rather than the owner's tables, so a single table left in the
    // administrator's name makes the result 1. Missing tables would pass here, but
    // has_table_privilege below raises an error for a table that does not exist.
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' "
                                 "AND tableowner <> '%1'")
                      .arg(owner),
                  inDatabase())
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("0"));
    // Refusals matter as much as grants here. The reader sees business tables but not gn_usuar or
    // gn_usemp, and writes nothing; the writer changes rows, yet may not TRUNCATE or point foreign
    // keys at the tables.
    const struct {
        QString role;
        const char* table;
        const char* privilege;
        const char* held;
    } grants[] = {
        {reader, "rl_emtal", "SELECT", "t"},   {reader, "gn_empre", "SELECT", "t"},
        {reader, "rl_emtal", "INSERT", "f"},   {reader, "rl_emtal", "UPDATE", "f"},
        {reader, "gn_usuar", "SELECT", "f"},   {reader, "gn_usemp", "SELECT", "f"},
        {writer, "rl_emtal", "INSERT", "t"},   {writer, "rl_emtal", "DELETE", "t"},
        {writer, "gn_usuar", "UPDATE", "t"},   {writer, "gn_usemp", "INSERT", "t"},
        {writer, "rl_emtal", "TRUNCATE", "f"}, {writer, "gn_empre", "REFERENCES", "f"},
    };
    for (const auto& grant : grants) {
        // Names the role, privilege and table of a failing row; the comparison itself would show
        // just t against f.
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3")
                .arg(grant.role, QLatin1String(grant.privilege), QLatin1String(grant.table))
                .toStdString());
        const QString held =
            raw(QStringLiteral("SELECT has_table_privilege('%1', '%2', '%3')")
                    .arg(grant.role, QLatin1String(grant.table), QLatin1String(grant.privilege)),
                inDatabase())
                .value(0)
                .value(0)
                .toString();
        EXPECT_EQ(held, QLatin1String(grant.held));
    }
    // The function also counts what a role receives through PUBLIC, so this fails if the schema is
    // left open to everybody, not just if the writer was granted CREATE by name.
    EXPECT_EQ(
        raw(QStringLiteral("SELECT has_schema_privilege('%1', 'public', 'CREATE')").arg(writer),
            inDatabase())
            .value(0)
            .value(0)
            .toString(),
        QStringLiteral("f"));
    // Other sessions' statements and the tables' statistics are the reader's no longer; the
    // writer still lists the server's sessions.
    const struct {
        // Holds a placeholder for the role, filled in by the loop. The two pg_class rows differ by
        // column: the reader keeps relname but loses reltuples, the row estimate, which takes
        // grants on single columns. It is also denied the functions that change settings or take
        // advisory locks.
        const char* check;
        QString role;
        const char* held;
    } catalog[] = {
        {"has_table_privilege('%1', 'pg_stat_activity', 'SELECT')", reader, "f"},
        {"has_column_privilege('%1', 'pg_class', 'reltuples', 'SELECT')", reader, "f"},
        {"has_column_privilege('%1', 'pg_class', 'relname', 'SELECT')", reader, "t"},
        {"has_table_privilege('%1', 'pg_stat_user_tables', 'SELECT')", reader, "f"},
        {"has_function_privilege('%1', 'set_config(text, text, boolean)', 'EXECUTE')", reader, "f"},
        {"has_function_privilege('%1', 'pg_advisory_lock(bigint)', 'EXECUTE')", reader, "f"},
        {"has_table_privilege('%1', 'pg_stat_activity', 'SELECT')", writer, "t"},
    };
    for (const auto& c : catalog) {
        SCOPED_TRACE(QString::fromLatin1(c.check).arg(c.role).toStdString());
        EXPECT_EQ(
            raw(QStringLiteral("SELECT ") + QString::fromLatin1(c.check).arg(c.role), inDatabase())
                .value(0)
                .value(0)
                .toString(),
            QLatin1String(c.held));
    }

    // Users can be added at once, and the daemon serves the demo data to them.
    const CommandResult added = addAna();
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    DaemonProcess daemon;
    ASSERT_TRUE(serve(daemon)) << daemon.output().toStdString();
    EXPECT_TRUE(readsAsAna(daemon));
}

// The first init runs without --demo, so the company inserted by hand is the only one. If the
// second run touched the database, its demo companies would show up beside it or the row would be
// gone.
TEST_F(PostgresInitTest, AnExistingDatabaseIsLeftAsItIs) {
    ASSERT_EQ(init().exitCode, 0);
    raw(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR) VALUES (7, 'Siete', "
                       "'7')"),
        inDatabase());
    const CommandResult again = init({QStringLiteral("--demo")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QStringLiteral("ya existe"))) << again.output.toStdString();
    // Joining all the names into one string catches both a lost row and an added one with a single
    // comparison.
    EXPECT_EQ(raw(QStringLiteral("SELECT string_agg(NOM_EMPR, ',') FROM GN_EMPRE"), inDatabase())
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("Siete"));
}

// A database whose session table keys its entries by the process number alone, as it was made
// before readers could read on a standby: the daemon, whose writer does not own the tables,
// refuses it until upgrade makes the table anew, and then serves it.
TEST_F(PostgresInitTest, ASessionTableOfTheFormerShapeIsServedOnceUpgraded) {
    ASSERT_EQ(init({QStringLiteral("--demo")}).exitCode, 0);
    ASSERT_EQ(addAna().exitCode, 0);
    // SET ROLE comes first, in the same string, so that the new table belongs to the owner as the
    // one init made did; otherwise it would be the administrator's. The inserted row makes upgrade
    // face a table that is not empty.
    raw(QStringLiteral("SET ROLE %1; DROP TABLE gn_lecto; CREATE TABLE gn_lecto (pid INTEGER NOT "
                       "NULL PRIMARY KEY, cod_usua TEXT NOT NULL, tod_visi BOOLEAN NOT NULL, "
                       "empresas SMALLINT[] NOT NULL); INSERT INTO gn_lecto VALUES (1, 'ANA', "
                       "true, '{1}')")
            .arg(owner),
        inDatabase());
    DaemonProcess refused;
    EXPECT_FALSE(serve(refused));
    EXPECT_TRUE(refused.output().contains(QStringLiteral("quendal-appserver upgrade")))
        << refused.output().toStdString();

    const CommandResult upgraded =
        daemonCommand({QStringLiteral("upgrade"), QStringLiteral("--pg-admin"), admin.user});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output.toStdString();
    // The table created above has no column inicio, so a count of 1 shows that upgrade replaced
    // it. The regclass cast raises an error if the table is missing altogether.
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                 "'gn_lecto'::regclass AND attname = 'inicio'"),
                  inDatabase())
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("1"));
    DaemonProcess daemon;
    ASSERT_TRUE(serve(daemon)) << daemon.output().toStdString();
    // ANA was added before the upgrade and not again since, so this also shows that the users and
    // the demo data came through it.
    EXPECT_TRUE(readsAsAna(daemon));
}

TEST_F(PostgresInitTest, RefusesNamesThatAreNotPlainIdentifiersAndCreatesNothing) {
    const struct {
        // Points at a member of the fixture, so that the loop can put a bad name in place for one
        // init() and then restore it. The values cover a quote followed by SQL, a capital letter,
        // a leading digit and an empty name.
        QString* name;
        QString value;
        const char* says;
    } cases[] = {
        {&owner, QStringLiteral("x\"; DROP ROLE postgres; --"), "no vale para el rol dueño"},
        {&reader, QStringLiteral("Lector"), "no vale para el rol lector"},
        {&database, QStringLiteral("1base"), "no vale para la base de datos"},
        {&owner, QString(), "no vale para el rol dueño"},
    };
    for (const auto& c : cases) {
        const QString kept = *c.name;
        *c.name = c.value;
        const CommandResult refused = init();
        *c.name = kept;
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_TRUE(refused.output.contains(QString::fromUtf8(c.says)))
            << refused.output.toStdString();
    }
    // Each name is valid by itself here; what init must refuse is one role playing two parts.
    writer = owner;
    EXPECT_TRUE(init().output.contains(QStringLiteral("tres roles distintos")));
    // A valid name that no role bears, so that the next init() gets past the checks on names and
    // reaches the one on existing roles.
    writer = reader + QStringLiteral("_w");

    // An existing role that may do more than its part stops init before any role is made.
    const QString kept = reader;
    // Borrows the name of a real superuser of the cluster. It must not remain in reader when the
    // test ends, because TearDown drops the role named there. For that reason only EXPECT checks,
    // which do not leave the function, stand between here and the line that restores it.
    reader = raw(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolsuper LIMIT 1"), admin)
                 .value(0)
                 .value(0)
                 .toString();
    const CommandResult refused = init();
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains(reader + QStringLiteral(" es superusuario")))
        << refused.output.toStdString();
    reader = kept;
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN ('%1', '%2')")
                      .arg(owner, writer),
                  admin)
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("0"));
    EXPECT_EQ(
        raw(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(database),
            admin)
            .value(0)
            .value(0)
            .toString(),
        QStringLiteral("0"));
}

// Roles that exist are used as they are: their passwords change only with --reset-passwords, and
// one that may do more than its part is refused by name before anything is made.
TEST_F(PostgresInitTest, ExistingRolesKeepTheirPasswordsUnlessAskedAndMustFitTheirPart) {
    ASSERT_EQ(init({QStringLiteral("--demo")}).exitCode, 0);
    ASSERT_EQ(addAna().exitCode, 0);
    const QString first = database;
    // Keeps the first name as its beginning, which is how TearDown finds and drops this database
    // too. The roles belong to the whole cluster, so for the second database they already exist.
    database = first + QStringLiteral("_2");
    const QString kept = writerPassword;
    // The role still has its former password, so init cannot sign in with this one. It must stop
    // there, name the role and mention --reset-passwords, without making the database.
    writerPassword = QStringLiteral("otra-clave-del-escritor");
    const CommandResult refused = init();
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains(
        QStringLiteral("No se pudo iniciar sesión como %1, que ya existía").arg(writer)))
        << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QStringLiteral("--reset-passwords")));
    EXPECT_EQ(
        scalar(
            QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(database)),
        QStringLiteral("0"));

    const CommandResult reset =
        init({QStringLiteral("--demo"), QStringLiteral("--reset-passwords")});
    ASSERT_EQ(reset.exitCode, 0) << reset.output.toStdString();
    EXPECT_TRUE(reset.output.contains(
        QStringLiteral("con las contraseñas indicadas: %1, %2, %3").arg(owner, writer, reader)))
        << reset.output.toStdString();
    // The first database's ANA does not carry over, as each database has its own table of users.
    ASSERT_EQ(addAna().exitCode, 0);
    DaemonProcess second;
    ASSERT_TRUE(serve(second)) << second.output().toStdString();
    EXPECT_TRUE(readsAsAna(second));
    // The first database's daemon, given the old password, now fails: as --reset-passwords warns.
    database = first;
    // From here on this is no longer the writer's real password. The first daemon must therefore
    // fail to start, and the refusals below must name the misfit even though the writer could not
    // sign in either.
    writerPassword = kept;
    DaemonProcess stale;
    EXPECT_FALSE(serve(stale));

    database = first + QStringLiteral("_3");
    const struct {
        QString grant;
        QString says;
    } misfits[] = {
        {QStringLiteral("ALTER ROLE %1 CREATEDB").arg(reader),
         QStringLiteral("%1 puede crear bases de datos").arg(reader)},
        {QStringLiteral("GRANT %1 TO %2").arg(owner, writer),
         QStringLiteral("%1 actúa también como %2").arg(writer, owner)},
        {QStringLiteral("ALTER ROLE %1 LOGIN").arg(owner),
         QStringLiteral("%1 puede iniciar sesión").arg(owner)},
    };
    // The changes are not undone between cases, so they add up: in the third, the reader may still
    // create databases and the writer is still a member of the owner. init must name the new
    // misfit despite the earlier ones. Dropping the roles in TearDown clears them all.
    for (const auto& misfit : misfits) {
        raw(misfit.grant, admin);
        const CommandResult result = init();
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.output.contains(misfit.says)) << result.output.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'")
                             .arg(database)),
                  QStringLiteral("0"));
    }
}

// A training database beside production on one server, with the default role names, which the
// test cluster's writer and reader already bear: production goes on working.
class SideBySideInitTest : public PostgresInitTest {
protected:
    // Builds on the parent's SetUp for the administrator and the unique database prefix, then
    // swaps the roles for the cluster's own. Their real passwords come along, since init signs in
    // as roles that already exist.
    void SetUp() override {
        PostgresInitTest::SetUp();
        if (IsSkipped())
            return;
        // Has to be asked before any init, which creates the role when it is missing. With no such
        // role the query gives no row and scalar() an empty string, so the flag is false.
        ownerExisted = !scalar(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = "
                                              "'quendal_owner'"))
                            .isEmpty();
        production = database + QStringLiteral("_produccion");
        training = database + QStringLiteral("_formacion");
        owner = QStringLiteral("quendal_owner");
        writer = config.writer;
        reader = config.reader;
        writerPassword = config.writerPassword;
        readerPassword = config.readerPassword;
    }
    // Does not call the parent's TearDown, which would drop the roles in writer and reader: here
    // those belong to the cluster and other tests need them. Only the two databases go, and the
    // owner if this test brought it in.
    void TearDown() override {
        if (admin.user.isEmpty())
            return;
        for (const QString& made : {production, training}) {
            waitUntilUnused(made, admin);
            raw(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(made), admin);
        }
        if (!ownerExisted)
            raw(QStringLiteral("DROP ROLE IF EXISTS quendal_owner"), admin);
    }
    // init with the default owner: no --pg-owner.
    CommandResult initDefault(const QString& name) {
        // Stays set after the call, so the addAna() and serve() that follow work on this same
        // database.
        database = name;
        return daemonCommand({QStringLiteral("init"), QStringLiteral("--demo"),
                              QStringLiteral("--pg-admin"), admin.user});
    }

    QString production, training;
    bool ownerExisted = false;
};

TEST_F(SideBySideInitTest, ATrainingDatabaseWithTheDefaultRolesLeavesProductionWorking) {
    // The test means something only with the default names, which the message checked below also
    // spells out; a cluster set up with others stops here, before anything is made.
    ASSERT_EQ(writer, QStringLiteral("quendal_writer"));
    ASSERT_EQ(reader, QStringLiteral("quendal_reader"));
    const CommandResult made = initDefault(production);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ASSERT_EQ(addAna().exitCode, 0);
    DaemonProcess running;
    ASSERT_TRUE(serve(running)) << running.output().toStdString();
    // Signed on before the training database is made and used again after it, to show that the
    // second init does not disturb a session already open.
    appserver::RemoteAppServer session(QStringLiteral("127.0.0.1"), running.port(),
                                       appserver::Channel::LoopbackTcp);
    session.signOn({QStringLiteral("ANA"), QStringLiteral("clave-de-ana"), 1});

    const CommandResult trained = initDefault(training);
    ASSERT_EQ(trained.exitCode, 0) << trained.output.toStdString();
    // All three roles are listed, the owner too: if it did not exist before the test, the init for
    // production made it.
    EXPECT_TRUE(trained.output.contains(
        QStringLiteral("estos roles ya existían y se usan como estaban: quendal_owner, "
                       "quendal_writer, quendal_reader")))
        << trained.output.toStdString();
    ASSERT_EQ(addAna().exitCode, 0);
    DaemonProcess trainingDaemon;
    ASSERT_TRUE(serve(trainingDaemon)) << trainingDaemon.output().toStdString();
    EXPECT_TRUE(readsAsAna(trainingDaemon));

    // Production: the open session, a new sign-on and a daemon started afresh.
    EXPECT_FALSE(session
                     .open(kServer, QStringLiteral("DtsPRlEmtal"),
                           QStringLiteral("SELECT * FROM RL_EMTAL"), {})
                     .rows.isEmpty());
    // Needed for serve(fresh), which takes the database from this member. The check on the running
    // daemon goes by its port and does not depend on it.
    database = production;
    EXPECT_TRUE(readsAsAna(running));
    DaemonProcess fresh;
    ASSERT_TRUE(serve(fresh)) << fresh.output().toStdString();
    EXPECT_TRUE(readsAsAna(fresh));
}

// Only a superuser may take the statistics and other sessions' statements from the reader in
// the system catalogs: any other administrator is refused before anything is made.
TEST_F(PostgresInitTest, RefusesAnAdministratorThatIsNotASuperuser) {
    const QString creator = owner + QStringLiteral("_admin");
    // May create roles and databases, so lacking superuser rights is the one thing that stands in
    // its way. It gets the administrator's password because daemonCommand() puts that one in the
    // environment, whoever --pg-admin names.
    raw(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE CREATEDB PASSWORD '%2'")
            .arg(creator, admin.password),
        admin);
    // Spelled out instead of calling init(), which would name the cluster's administrator.
    const CommandResult refused =
        daemonCommand({QStringLiteral("init"), QStringLiteral("--pg-owner"), owner,
                       QStringLiteral("--pg-admin"), creator});
    // Dropped before the checks, and by hand, because TearDown does not know of this role.
    raw(QStringLiteral("DROP ROLE %1").arg(creator), admin);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("necesita un superusuario")))
        << refused.output.toStdString();
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN ('%1', '%2', "
                                 "'%3')")
                      .arg(owner, writer, reader),
                  admin)
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("0"));
}

} // namespace
