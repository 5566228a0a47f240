// The history of every applied change on PostgreSQL: written with the change, out of the
// reader's reach.
#include "HistoryScenario.h"
#include "PostgresFixture.h"

using appserver::Error;

namespace {

class PostgresHistoryTest : public PostgresFixture {};

TEST_F(PostgresHistoryTest, InsertChangeAndDeleteAreRecordedUnderTheSignedOnUser) {
    server->signOn({QStringLiteral("PGUSER"), {}, 1});
    const QVariantMap deleted =
        history_scenario::expectHistoryOfInsertChangeDelete(*server, QStringLiteral("PGUSER"));
    // Another server on the same database reads the same history.
    const auto other = newServer();
    other->signOn({QStringLiteral("OTRO"), {}, 1});
    EXPECT_EQ(history_scenario::historyLines(*other, deleted).size(), 14);
}

TEST_F(PostgresHistoryTest, AChangeWhoseHistoryCannotBeWrittenIsNotKept) {
    server->signOn({QStringLiteral("PGUSER"), {}, 1});
    history_scenario::expectNoChangeKeptWithoutItsHistory(
        *server,
        [&] {
            raw(QStringLiteral("ALTER TABLE GN_HISTO ADD CONSTRAINT GN_HISTO_LLENO "
                               "CHECK (HIS_OPER IS NULL) NOT VALID"));
        },
        [&] { return snapshot(); });
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM GN_HISTO")),
              QList<QVariantList>{{QStringLiteral("0")}});
}

TEST_F(PostgresHistoryTest, TheReaderRoleMayNeitherReadNorWriteTheHistory) {
    server->signOn({QStringLiteral("PGUSER"), {}, 1});
    history_scenario::expectHistoryOfInsertChangeDelete(*server, QStringLiteral("PGUSER"));
    EXPECT_EQ(raw(QStringLiteral("SELECT pg_catalog.has_table_privilege('%1', 'gn_histo', "
                                 "'SELECT, INSERT, UPDATE, DELETE, TRUNCATE')")
                      .arg(config.reader)),
              QList<QVariantList>{{QStringLiteral("f")}});
    for (const char* sql :
         {"SELECT * FROM GN_HISTO", "DELETE FROM GN_HISTO", "UPDATE GN_HISTO SET COD_USUA = 'X'"})
        errorOf(Error::Kind::Refused,
                [&] { open(QStringLiteral("DtsPGeneral"), QString::fromLatin1(sql)); });
    EXPECT_EQ(raw(QStringLiteral("SELECT count(*) FROM GN_HISTO")),
              QList<QVariantList>{{QStringLiteral("14")}});

    raw(QStringLiteral("GRANT SELECT ON GN_HISTO TO %1").arg(config.reader));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::makePostgresServer(config); });
    EXPECT_TRUE(message.contains(QLatin1String("GN_HISTO"))) << message.toStdString();
}

} // namespace
