// Schema versions on SQLite and on PostgreSQL: the daemon and the in-process server refuse a
// database of another version or without one of its tables, naming quendal-appserver upgrade,
// which brings a database made by the schema from before the history up to date, once.
#include "ConflictingWrites.h"
#include "EngineDaemons.h"
#include "HistoryScenario.h"
#include "PostgresFixture.h"

#include <QFile>
#include <QRegularExpression>

namespace {

class UpgradeTest : public EngineDaemons {
protected:
    // The daemon's start on the fixture's database, expected to fail; what it said.
    QString refusedStart() {
        DaemonProcess daemon;
        EXPECT_FALSE(daemon.start(databaseArguments() +
                                  QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                              QStringLiteral("--insecure-tcp")}));
        return daemon.output();
    }

    // upgrade on the fixture's database; on PostgreSQL as the writer, who owns the tables.
    CommandResult upgrade() const {
        QStringList arguments = QStringList{QStringLiteral("upgrade")} + databaseArguments();
        if (GetParam() == Engine::Postgres) {
            arguments << QStringLiteral("--pg-admin") << postgres.writer;
            qputenv("QUENDAL_PG_ADMIN_PASSWORD", postgres.writerPassword.toUtf8());
        }
        const CommandResult result = runDaemonCommand(arguments);
        qunsetenv("QUENDAL_PG_ADMIN_PASSWORD");
        return result;
    }

    // The fixture's database made again, as `sql` run by the tables' owner leaves it: on an
    // empty database, or with `demo` on the demo database.
    void remake(const QString& sql, bool demo = false) const {
        if (GetParam() == Engine::Postgres) {
            dropAllTables(writerOf(postgres));
            if (demo)
                db::createDemoDatabase(writerOf(postgres));
        } else {
            for (const QString& suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(database + suffix);
            if (demo)
                db::createDemoDatabase(database);
        }
        writeDirectly(sql);
    }

    // The schema from before the history, in the engine's dialect, with one assignment and its
    // references; on PostgreSQL the sign-on tables closed to the reader, as they were then.
    QString oldDatabase() const {
        QFile file(QStringLiteral(QUENDAL_OLD_SCHEMA));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString sql = QString::fromUtf8(file.readAll());
        if (GetParam() == Engine::Postgres)
            sql.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("BYTEA"))
                .append(QStringLiteral("; REVOKE ALL ON GN_USUAR, GN_USEMP FROM PUBLIC, %1")
                            .arg(postgres.reader));
        return sql + QStringLiteral(
                         "; INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR) VALUES "
                         "(1, 'Empresa antigua', '900');"
                         "INSERT INTO RL_EMPLE VALUES (1, 77, 'Ana', 'Pérez');"
                         "INSERT INTO BI_PREND (COD_EMPR, COD_PREN, NOM_PREN) VALUES "
                         "(1, 5, 'Camisa');"
                         "INSERT INTO BI_PRTAL (COD_EMPR, COD_PREN, COD_TALL) VALUES (1, 5, 'M');"
                         "INSERT INTO RL_EMTAL (COD_EMPR, COD_EMPL, COD_PREN, COD_TALL, CAS_CONT) "
                         "VALUES (1, 77, 5, 'M', 0)");
    }

    void addAna() const {
        const CommandResult added = runDaemonCommand(
            databaseArguments() + QStringList{QStringLiteral("--add-user"), QStringLiteral("ANA"),
                                              QStringLiteral("--companies"), QStringLiteral("1")},
            kPassword.toUtf8() + '\n');
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    }
};

TEST_P(UpgradeTest, ADatabaseFromBeforeTheHistoryIsRefusedUntilUpgradedOnceThenKeepsItsData) {
    remake(oldDatabase());
    addAna();

    const QString refusal = refusedStart();
    EXPECT_TRUE(refusal.contains(QStringLiteral("versión anterior del esquema (le faltan las "
                                                "tablas GN_HISTO, GN_VERSI)")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("«quendal-appserver upgrade»")))
        << refusal.toStdString();
    EXPECT_TRUE(errorOf(appserver::Error::Kind::Database, [&] {
                    direct();
                }).contains(QStringLiteral("quendal-appserver upgrade")));

    const CommandResult upgraded = upgrade();
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output.toStdString();
    EXPECT_TRUE(upgraded.output.contains(QStringLiteral(
        "de un esquema sin versión registrada a la versión 1, con las tablas nuevas GN_HISTO, "
        "GN_VERSI")))
        << upgraded.output.toStdString();
    const CommandResult again = upgrade();
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QStringLiteral("ya tiene la versión 1 del esquema")))
        << again.output.toStdString();

    // The old row is served, and a change to it is saved with its history.
    const auto client = signedOn(startDaemon());
    const QVariantMap key{{QStringLiteral("COD_EMPR"), 1},
                          {QStringLiteral("COD_EMPL"), 77},
                          {QStringLiteral("COD_PREN"), 5}};
    const QVariantMap original = reread(*client, key);
    ASSERT_EQ(original.value(QStringLiteral("COD_TALL")).toString().trimmed(), QStringLiteral("M"));
    client->apply(kServer, QStringLiteral("DtsPRlEmtal"),
                  {appserver::ChangeKind::Update, original, {{QStringLiteral("CAS_CONT"), 1}}});
    EXPECT_EQ(reread(*client, key).value(QStringLiteral("CAS_CONT")).toInt(), 1);
    EXPECT_TRUE(history_scenario::historyLines(*client, key)
                    .contains(QStringLiteral("U CAS_CONT 0 -> 1 by ANA")));
}

TEST_P(UpgradeTest, OtherVersionsAndMissingTablesAreRefusedAsTheUpgradeTreatsThem) {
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
        remake(QString::fromLatin1(test.change), true);
        const QString refusal = refusedStart();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(test.refusal))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("quendal-appserver upgrade")))
            << refusal.toStdString();
        const CommandResult upgraded = upgrade();
        EXPECT_EQ(upgraded.exitCode, test.upgradeExit) << upgraded.output.toStdString();
        EXPECT_TRUE(upgraded.output.contains(
            QString::fromUtf8(test.upgradeExit == 0 ? test.upgraded : test.refusal)))
            << upgraded.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UpgradeTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
