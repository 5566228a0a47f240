// The history on PostgreSQL: out of the reader role's reach by the database's own rights.
#include "HistoryScenario.h"
#include "PostgresFixture.h"

using appserver::Error;

namespace {

class PostgresHistoryTest : public PostgresFixture {};

TEST_F(PostgresHistoryTest, TheReaderRoleMayNeitherReadNorWriteTheHistory) {
    server->signOn({QStringLiteral("PGUSER"), {}, 1});
    history_scenario::expectHistoryOfInsertChangeDelete(*server, QStringLiteral("PGUSER"));
    // has_table_privilege answers true when the role holds any one privilege of the list, so a
    // single f rules out all five at once.
    EXPECT_EQ(raw(QStringLiteral("SELECT pg_catalog.has_table_privilege('%1', 'gn_histo', "
                                 "'SELECT, INSERT, UPDATE, DELETE, TRUNCATE')")
                      .arg(config.reader)),
              QList<QVariantList>{{QStringLiteral("f")}});

    // One SELECT grant is enough: a second server opened on the same configuration must now fail
    // with a Database error that names the table.
    raw(QStringLiteral("GRANT SELECT ON GN_HISTO TO %1").arg(config.reader));
    const QString message =
        errorOf(Error::Kind::Database, [&] { appserver::openPostgresServer(config); });
    EXPECT_TRUE(message.contains(QLatin1String("GN_HISTO"))) << message.toStdString();
}

} // namespace
