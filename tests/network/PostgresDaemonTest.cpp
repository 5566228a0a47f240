// The daemon on a PostgreSQL database: users stored with --add-user, signed on and served
// through RemoteAppServer.
#include "ConflictScenario.h"
#include "DaemonRunner.h"
#include "HistoryScenario.h"
#include "PostgresFixture.h"

#include <appserver/RemoteAppServer.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using appserver::ChangeKind;
using appserver::Error;

// The Ñ takes two bytes in UTF-8, so the password also tests that the command's input and the
// sign-on encode it alike.
const QString kPassword = QStringLiteral("Clave-Secreta-Ñ1");

// Each test stores its users with addUser, which runs the daemon's program as a command on the
// configuration SetUp wrote. It then starts the daemon on the same file and connects; raw reads
// the database directly, past the daemon, to check what was stored.
class PostgresDaemonTest : public PostgresFixture {
protected:
    void SetUp() override {
        PostgresFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so this one must stop by
        // itself before it uses the cluster's settings.
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        configPath = dir.filePath(QStringLiteral("quendal-appserver.conf"));
        writeConfig(true);
    }

    // The cluster's settings, with its passwords or without them.
    void writeConfig(bool withPasswords) const {
        // The last three values go in with one call, so a percent sign in one of them is not taken
        // for the place of the next.
        QString lines = QStringLiteral("backend = postgres\npg-host = %1\npg-port = %2\n"
                                       "pg-database = %3\npg-writer = %4\npg-reader = %5\n")
                            .arg(config.host)
                            .arg(config.port)
                            .arg(config.database, config.writer, config.reader);
        if (withPasswords)
            lines += QStringLiteral("pg-writer-password = %1\npg-reader-password = %2\n")
                         .arg(config.writerPassword, config.readerPassword);
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.toUtf8());
        file.close();
        // The file can hold the roles' passwords, so it is left readable and writable by its owner
        // alone.
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    // The password goes in on standard input, ended by a newline, and not as an argument, where a
    // list of processes would show it. The companies are codes separated by commas, such as 1,2,
    // and replace those the user had.
    CommandResult addUser(const QString& user, const QString& password, const QString& companies) {
        return runDaemonCommand({QStringLiteral("--config"), configPath,
                                 QStringLiteral("--add-user"), user, QStringLiteral("--companies"),
                                 companies},
                                password.toUtf8() + '\n');
    }

    // Port 0 lets the system choose a free port, so connect works only after this has succeeded.
    void startDaemon() {
        ASSERT_TRUE(daemon.start({QStringLiteral("--config"), configPath, QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--insecure-tcp")}))
            << daemon.output().toStdString();
    }

    // Each call gives a new client that is not signed on yet, so two calls make two separate
    // sessions.
    std::unique_ptr<appserver::RemoteAppServer> connect() {
        return std::make_unique<appserver::RemoteAppServer>(
            QStringLiteral("127.0.0.1"), daemon.port(), appserver::Channel::LoopbackTcp);
    }

    // Output that must hold none of the passwords.
    void expectNoSecrets(const QString& output) const {
        for (const QString& secret : {kPassword, config.writerPassword, config.readerPassword})
            if (!secret.isEmpty()) {
                // An empty password is skipped above because every text contains the empty string,
                // and the check would fail on any output.
                EXPECT_FALSE(output.contains(secret)) << output.toStdString();
            }
    }

    QTemporaryDir dir;
    QString configPath;
    // Declared after the directory and so destroyed before it: the daemon object is gone by the
    // time its configuration file is deleted.
    DaemonProcess daemon;
};

TEST_F(PostgresDaemonTest, AddUserStoresAHashAndReplacesTheCompanies) {
    const CommandResult created = addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,2"));
    ASSERT_EQ(created.exitCode, 0) << created.output.toStdString();
    EXPECT_TRUE(created.output.contains(QLatin1String("Usuario ANA creado.")));
    expectNoSecrets(created.output);
    // There is one row with the user's code, and the hash column holds Argon2id's encoded form,
    // not the password.
    const auto users = raw(QStringLiteral("SELECT COD_USUA, TIP_USUA, HASH FROM GN_USUAR"));
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0][0], QVariant(QStringLiteral("ANA")));
    EXPECT_EQ(users[0][1], QVariant(QStringLiteral("A")));
    EXPECT_TRUE(users[0][2].toString().startsWith(QLatin1String("$argon2id$")));

    const CommandResult replaced = addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("3"));
    ASSERT_EQ(replaced.exitCode, 0) << replaced.output.toStdString();
    EXPECT_TRUE(replaced.output.contains(QLatin1String("Usuario ANA actualizado.")));
    // Companies 1 and 2 are gone and 3 is the one row left: the list given replaces the old one
    // and is not added to it.
    EXPECT_EQ(raw(QStringLiteral("SELECT COD_USUA, COD_EMPR FROM GN_USEMP")),
              (QList<QVariantList>{{QStringLiteral("ANA"), QStringLiteral("3")}}));

    // A company that does not exist changes nothing.
    const CommandResult refused = addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,99"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains(QLatin1String("La empresa 99 no existe.")))
        << refused.output.toStdString();
    // Company 1 exists, yet it was not stored either: one unknown code refuses the whole list, and
    // 3 stays.
    EXPECT_EQ(raw(QStringLiteral("SELECT COD_EMPR FROM GN_USEMP")),
              QList<QVariantList>{{QStringLiteral("3")}});
}

TEST_F(PostgresDaemonTest, SignedOnUserOpensAndAppliesThroughTheDaemon) {
    ASSERT_EQ(addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,2")).exitCode, 0);
    startDaemon();
    EXPECT_TRUE(daemon.output().contains(
        QStringLiteral("postgres %1 en %2:%3").arg(config.database, config.host).arg(config.port)))
        << daemon.output().toStdString();
    // The test cluster has no standby: a commit waits for nobody.
    EXPECT_TRUE(daemon.output().contains(QStringLiteral(
        "Confirmaciones asíncronas: si el servidor principal falla, se pueden perder los últimos "
        "cambios confirmados (synchronous_commit = on, synchronous_standby_names = '')")))
        << daemon.output().toStdString();

    // A wrong password, an unknown user and a company the user was not given are all refused with
    // the same kind of error.
    errorOf(Error::Kind::Auth, [&] {
        connect()->signOn({QStringLiteral("ANA"), kPassword + QLatin1Char('x'), 1});
    });
    errorOf(Error::Kind::Auth, [&] { connect()->signOn({QStringLiteral("LUIS"), kPassword, 1}); });
    errorOf(Error::Kind::Auth, [&] { connect()->signOn({QStringLiteral("ANA"), kPassword, 3}); });

    const auto remote = connect();
    const appserver::SessionInfo session = remote->signOn({QStringLiteral("ANA"), kPassword, 1});
    EXPECT_EQ(session.user, QStringLiteral("ANA"));
    EXPECT_EQ(session.company, 1);

    // Looks for an applicant and a garment of company 1 with no assignment between them in any
    // size, so the insert below cannot collide with an existing row. The order makes the choice
    // repeatable, and rtrim takes off the padding of a fixed-width column.
    const auto free = raw(QStringLiteral(
        "SELECT E.COD_EMPL, T.COD_PREN, rtrim(T.COD_TALL) FROM RL_EMPLE E, BI_PRTAL T "
        "WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM RL_EMTAL R "
        "WHERE R.COD_EMPR = 1 AND R.COD_EMPL = E.COD_EMPL AND R.COD_PREN = T.COD_PREN) "
        "ORDER BY 1, 2, 3 LIMIT 1"));
    ASSERT_EQ(free.size(), 1);
    // Counted before the insert, so that the check afterwards needs no fixed number of rows in the
    // test data.
    const appserver::ResultSet before =
        remote->open(kServer, QStringLiteral("DtsPRlEmtal"),
                     QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1"), {});
    ASSERT_FALSE(before.rows.isEmpty());

    const QVariantMap row{{QStringLiteral("ACT_USUA"), QStringLiteral("ANA")},
                          {QStringLiteral("ACT_HORA"), QDateTime::currentDateTime()},
                          {QStringLiteral("ACT_ESTA"), QStringLiteral("A")},
                          {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))},
                          {QStringLiteral("COD_EMPL"), free[0][0].toDouble()},
                          {QStringLiteral("COD_PREN"), free[0][1].toDouble()},
                          {QStringLiteral("COD_TALL"), free[0][2]},
                          {QStringLiteral("CAS_CONT"), QVariant()}};
    // An insert has no old row, so that part of the change stays empty. The answer is the row as
    // stored, and its size must come back without padding, like the trimmed one sent.
    const QVariantMap inserted =
        remote->apply(kServer, QStringLiteral("DtsPRlEmtal"), {ChangeKind::Insert, {}, row});
    EXPECT_EQ(inserted.value(QStringLiteral("COD_TALL")), free[0][2]);
    // Read directly from the database, so the check does not rest on the daemon's own answer.
    EXPECT_EQ(raw(QStringLiteral("SELECT rtrim(ACT_USUA), rtrim(COD_TALL) FROM RL_EMTAL "
                                 "WHERE COD_EMPR = 1 AND COD_EMPL = %1 AND COD_PREN = %2")
                      .arg(free[0][0].toString(), free[0][1].toString())),
              (QList<QVariantList>{{QStringLiteral("ANA"), free[0][2]}}));
    EXPECT_EQ(remote
                  ->open(kServer, QStringLiteral("DtsPRlEmtal"),
                         QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1"), {})
                  .rows.size(),
              before.rows.size() + 1);

    // The engine hides the companies ANA may not use; the server refuses changes to them.
    EXPECT_EQ(remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.size(), 2);
    // The same row but for company 3, which ANA was not given; the session itself is for company
    // 1.
    QVariantMap elsewhere = row;
    elsewhere[QStringLiteral("COD_EMPR")] = QVariant::fromValue(qint16(3));
    errorOf(Error::Kind::Refused, [&] {
        remote->apply(kServer, QStringLiteral("DtsPRlEmtal"), {ChangeKind::Insert, {}, elsewhere});
    });

    // Stopped first, so that the search for passwords covers all the daemon wrote, its last lines
    // included.
    ASSERT_EQ(daemon.stop(), 0);
    expectNoSecrets(daemon.output());
}

// ANA may use companies 1 and 2 and LUIS just 2, so the two sessions share one company and differ
// in the other.
TEST_F(PostgresDaemonTest, ChangesAreRecordedUnderTheSessionsUserAndReadForItsCompanies) {
    ASSERT_EQ(addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,2")).exitCode, 0);
    ASSERT_EQ(addUser(QStringLiteral("LUIS"), kPassword, QStringLiteral("2")).exitCode, 0);
    startDaemon();
    const auto ana = connect();
    ana->signOn({QStringLiteral("ANA"), kPassword, 1});
    const auto luis = connect();
    luis->signOn({QStringLiteral("LUIS"), kPassword, 2});
    history_scenario::expectHistoryForTheSessionsCompaniesOnly(*ana, QStringLiteral("ANA"), *luis);
}

// Both users work in company 1, so they can change the same row. The scenario takes the first
// client as a shared AppServer and the second by reference.
TEST_F(PostgresDaemonTest, AConflictingPostNamesTheOtherSessionsUser) {
    ASSERT_EQ(addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1")).exitCode, 0);
    ASSERT_EQ(addUser(QStringLiteral("LUIS"), kPassword, QStringLiteral("1")).exitCode, 0);
    startDaemon();
    std::shared_ptr<appserver::AppServer> ana = connect();
    ana->signOn({QStringLiteral("ANA"), kPassword, 1});
    const auto luis = connect();
    luis->signOn({QStringLiteral("LUIS"), kPassword, 1});
    conflict_scenario::expectConflictSeenAndResolved(ana, *luis, QStringLiteral("LUIS"));
}

TEST_F(PostgresDaemonTest, PasswordsMayComeFromTheEnvironment) {
    // Writes over the file from SetUp, this time without the two password lines.
    writeConfig(false);
    // Without them the roles cannot sign on to the cluster, which asks every TCP client.
    EXPECT_EQ(addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1")).exitCode, 1);

    // Set in the test's own process, from which the command inherits them when it starts.
    qputenv("QUENDAL_PG_WRITER_PASSWORD", config.writerPassword.toUtf8());
    qputenv("QUENDAL_PG_READER_PASSWORD", config.readerPassword.toUtf8());
    const CommandResult added = addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1"));
    // Removed before the checks, so that a failure cannot leave them set for the tests that follow
    // in this process.
    qunsetenv("QUENDAL_PG_WRITER_PASSWORD");
    qunsetenv("QUENDAL_PG_READER_PASSWORD");
    EXPECT_EQ(added.exitCode, 0) << added.output.toStdString();
    EXPECT_EQ(raw(QStringLiteral("SELECT COD_USUA FROM GN_USUAR")),
              QList<QVariantList>{{QStringLiteral("ANA")}});
}

// One worker, so that both sessions share its reader connection: what one session prepared
// there, with its values, is gone before the other's first statement runs, and so is what the
// other prepared when the first comes back; even a second sign-on of the same user is another
// session.
TEST_F(PostgresDaemonTest, NoSessionSeesTheStatementsAnotherPreparedOnTheSharedReader) {
    ASSERT_EQ(addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,2")).exitCode, 0);
    ASSERT_TRUE(daemon.start({QStringLiteral("--config"), configPath, QStringLiteral("--port"),
                              QStringLiteral("0"), QStringLiteral("--insecure-tcp"),
                              QStringLiteral("--workers"), QStringLiteral("1")}))
        << daemon.output().toStdString();
    // Each call signs ANA on over a new connection, so the two clients differ in their session and
    // not in their user.
    const auto session = [&] {
        auto client = connect();
        client->signOn({QStringLiteral("ANA"), kPassword, 1});
        return client;
    };
    const auto first = session();
    const auto second = session();
    // A missing row or column gives 0 here instead of an access out of range.
    const auto count = [](appserver::RemoteAppServer& client, const QString& sql) {
        return client.open(kServer, QStringLiteral("DtsPGeneral"), sql, {})
            .rows.value(0)
            .value(0)
            .toInt();
    };
    // The word is split in two so that this query's own text does not contain it. Otherwise the
    // query, once prepared, would find and count itself.
    const QString traces = QStringLiteral("SELECT count(*) AS N FROM pg_prepared_statements "
                                          "WHERE statement LIKE '%HUE' || 'LLA%'");
    // Leaves a prepared statement with the word HUELLA in its text on the reader; the count itself
    // matters little.
    EXPECT_EQ(count(*first, QStringLiteral("SELECT count(*) AS N FROM RL_EMPLE WHERE NOM_EMPL = "
                                           "'HUELLA'")),
              0);
    // The 1 proves that the query does find such a statement while its session is still the last
    // one served. Without it the zeros below would prove nothing.
    EXPECT_EQ(count(*first, traces), 1);
    EXPECT_EQ(count(*second, traces), 0);
    // Back in the first session its own statement is gone too, since the second was served on the
    // same connection in between.
    EXPECT_EQ(count(*first, traces), 0);
}

} // namespace
