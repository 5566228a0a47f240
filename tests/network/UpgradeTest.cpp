// Schema versions on SQLite and on PostgreSQL: the daemon and the in-process server refuse a
// database of another version or without one of its tables, naming quendal-appserver upgrade,
// which brings a database made by the schema from before the history up to date, once.
#include "ConflictingWrites.h"
#include "DatabaseCommands.h"
#include "HistoryScenario.h"
#include "PostgresFixture.h"

namespace {

using UpgradeTest = DatabaseCommands;

// The steps depend on their order: the refusals come while the schema is still old, then the
// upgrade runs twice, and the daemon is started last, on the upgraded database.
TEST_P(UpgradeTest, ADatabaseFromBeforeTheHistoryIsRefusedUntilUpgradedOnceThenKeepsItsData) {
    remake(oldDatabase());
    // The remade database needs this user for the sign-on further down and for the author in the
    // history line.
    addAna();

    const QString refusal = refusedStart();
    EXPECT_TRUE(refusal.contains(QStringLiteral("versión anterior del esquema (le faltan las "
                                                "tablas GN_HISTO, GN_VERSI)")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("«quendal-appserver upgrade»")))
        << refusal.toStdString();
    // The in-process server makes the same check as the daemon but reports it as an error of kind
    // Database, where the daemon fails to start.
    EXPECT_TRUE(errorOf(appserver::Error::Kind::Database, [&] {
                    direct();
                }).contains(QStringLiteral("quendal-appserver upgrade")));

    const CommandResult upgraded = upgrade();
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output.toStdString();
    EXPECT_TRUE(upgraded.output.contains(QStringLiteral(
        "de un esquema sin versión registrada a la versión 1, con las tablas nuevas GN_HISTO, "
        "GN_VERSI")))
        << upgraded.output.toStdString();
    // A second run is no error: it exits with 0 and says that the version is already there, so the
    // command can be repeated without harm to its result.
    const CommandResult again = upgrade();
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QStringLiteral("ya tiene la versión 1 del esquema")))
        << again.output.toStdString();

    // The old row is served, and a change to it is saved with its history.
    const auto client = signedOn(startDaemon());
    // The row that the old database already held, found by its full key of company, employee and
    // garment.
    const QVariantMap key{{QStringLiteral("COD_EMPR"), 1},
                          {QStringLiteral("COD_EMPL"), 77},
                          {QStringLiteral("COD_PREN"), 5}};
    const QVariantMap original = reread(*client, key);
    // Trimmed so that padding added by an engine's column type does not matter to the comparison.
    ASSERT_EQ(original.value(QStringLiteral("COD_TALL")).toString().trimmed(), QStringLiteral("M"));
    // The update carries the row as it was read and the one changed column. The history line
    // checked below shows both sides, 0 from the original and 1 from the change.
    client->apply(kServer, QStringLiteral("DtsPRlEmtal"),
                  {appserver::ChangeKind::Update, original, {{QStringLiteral("CAS_CONT"), 1}}});
    EXPECT_EQ(reread(*client, key).value(QStringLiteral("CAS_CONT")).toInt(), 1);
    EXPECT_TRUE(history_scenario::historyLines(*client, key)
                    .contains(QStringLiteral("U CAS_CONT 0 -> 1 by ANA")));
}

TEST_P(UpgradeTest, ACopyFromBeforeTheHistoryIsRestoredUpToDateWithItsRows) {
    remake(oldDatabase());
    const QString file = dir.filePath(QStringLiteral("antigua.bak"));
    // Set for the backup command and removed right after it, so the commands that follow do not
    // inherit the password from here.
    qputenv("QUENDAL_PG_ADMIN_PASSWORD", postgres.writerPassword.toUtf8());
    const CommandResult backup = backUp(file);
    qunsetenv("QUENDAL_PG_ADMIN_PASSWORD");
    ASSERT_EQ(backup.exitCode, 0) << backup.output.toStdString();
    // A backup of the old schema is allowed although the daemon refuses to serve it. The command
    // just notes that no version was registered.
    EXPECT_TRUE(backup.output.contains(QStringLiteral("sin versión del esquema registrada")))
        << backup.output.toStdString();

    const CommandResult restoredDatabase = restore(file);
    ASSERT_EQ(restoredDatabase.exitCode, 0) << restoredDatabase.output.toStdString();
    EXPECT_TRUE(restoredDatabase.output.contains(
        QStringLiteral("copia sin versión del esquema registrada, puesta al día a la versión 1")))
        << restoredDatabase.output.toStdString();
    // Comparing the whole list shows that the one old row arrived, and that no other row came with
    // it.
    EXPECT_EQ(restoredNumbers(QStringLiteral("SELECT COD_EMPL FROM RL_EMTAL")), QList<qint64>{77});
    // The query would fail if the table were missing, so a count of 0 proves two things: the
    // restore created the history table, and it invented no entries for the old rows.
    EXPECT_EQ(restoredNumbers(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO")), QList<qint64>{0});
}

TEST_P(UpgradeTest, OtherVersionsAndMissingTablesAreRefusedAsTheUpgradeTreatsThem) {
    // When the upgrade is expected to fail, refusal is also the text looked for in its output, and
    // upgraded stays empty. The 99 is inserted beside the rows already there, while the 0 replaces
    // them.
    const struct {
        const char* change;  // made to the demo database
        const char* refusal; // what the daemon and the upgrade say
        int upgradeExit;
        const char* upgraded; // what a successful upgrade says
    } cases[] = {
        {"INSERT INTO GN_VERSI (NUM_VERS, FEC_VERS) VALUES (99, CURRENT_TIMESTAMP)",
         "la versión 99 del esquema, más nueva que la 1 de este programa", 1, ""},
        {"DELETE FROM GN_VERSI; INSERT INTO GN_VERSI (NUM_VERS, FEC_VERS) VALUES (0, "
         "CURRENT_TIMESTAMP)",
         "una versión desconocida del esquema (0)", 1, ""},
        {"DROP TABLE GN_HISTO", "le faltan las tablas GN_HISTO, que toda versión", 1, ""},
        {"DROP TABLE GN_VERSI", "no registra la versión de su esquema", 0,
         "con las tablas nuevas GN_VERSI"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.change);
        // Each case starts from a fresh demo database, so the damage of one case does not reach
        // the next.
        remake(QString::fromLatin1(test.change), true);
        const QString refusal = refusedStart();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(test.refusal))) << refusal.toStdString();
        // The daemon names the upgrade command even where that command will then refuse as well.
        EXPECT_TRUE(refusal.contains(QStringLiteral("quendal-appserver upgrade")))
            << refusal.toStdString();
        const CommandResult upgraded = upgrade();
        EXPECT_EQ(upgraded.exitCode, test.upgradeExit) << upgraded.output.toStdString();
        // Just the last case can be repaired. Without GN_VERSI the version is unknown and the
        // table is made anew, but a database that records a version and lacks GN_HISTO is damaged,
        // not old, and is left to fail.
        EXPECT_TRUE(upgraded.output.contains(
            QString::fromUtf8(test.upgradeExit == 0 ? test.upgraded : test.refusal)))
            << upgraded.output.toStdString();
    }
}

// Without the daemon's roles' passwords the upgrade could not check the database afterwards: it
// is refused before it changes anything, instead of done and reported as failed.
TEST_P(UpgradeTest, WithoutTheRolesPasswordsNothingIsUpgraded) {
    if (GetParam() != Engine::Postgres)
        GTEST_SKIP() << "SQLite has no roles";
    remake(oldDatabase());
    // The administrator's password is supplied, so signing on as administrator is not what stops
    // the command. The passwords of the writer and reader roles are the ones left out.
    qputenv("QUENDAL_PG_ADMIN_PASSWORD", postgres.writerPassword.toUtf8());
    const CommandResult refused = runDaemonCommand(
        {QStringLiteral("upgrade"), QStringLiteral("--backend"), QStringLiteral("postgres"),
         QStringLiteral("--pg-host"), postgres.host, QStringLiteral("--pg-port"), postgres.port,
         QStringLiteral("--pg-database"), postgres.database, QStringLiteral("--pg-writer"),
         postgres.writer, QStringLiteral("--pg-reader"), postgres.reader,
         QStringLiteral("--pg-admin"), postgres.writer});
    qunsetenv("QUENDAL_PG_ADMIN_PASSWORD");
    EXPECT_NE(refused.exitCode, 0) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(
        QStringLiteral("No se pudo iniciar sesión como %1").arg(postgres.writer)))
        << refused.output.toStdString();
    // The daemon still reports the old schema. Had the command changed the tables before failing,
    // this message would be gone.
    EXPECT_TRUE(refusedStart().contains(QStringLiteral("versión anterior del esquema")));
}

// Runs each test once per engine, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, UpgradeTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
