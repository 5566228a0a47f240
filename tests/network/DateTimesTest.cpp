// Date-times through the daemon, on SQLite and on PostgreSQL: the client gets the wall-clock
// value the database holds, whatever the daemon's own time zone makes of it.
#include "EngineDaemons.h"

#include <QDateTime>

namespace {

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

class DateTimesTest : public EngineDaemons {
protected:
    // A daemon that runs in `zone`.
    quint16 startDaemonIn(const QByteArray& zone) {
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        const quint16 port = startDaemon();
        before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
        return port;
    }
};

TEST_P(DateTimesTest, ReachTheClientAsStoredWhateverTheDaemonsZone) {
    // In Madrid, 2:30 on 29 March 2026 does not exist (clocks go from 2:00 to 3:00), and 2:30 on
    // 25 October happens twice; neither is a reason to change what is stored.
    const QStringList stored{QStringLiteral("2026-03-29 02:30:00"),
                             QStringLiteral("2026-10-25 02:30:00"),
                             QStringLiteral("2026-12-24 23:59:59.123")};
    writeDirectly(QStringLiteral("UPDATE RL_EMTAL SET ACT_HORA = NULL"));
    for (int i = 0; i < stored.size(); ++i)
        writeDirectly(
            QStringLiteral("UPDATE RL_EMTAL SET ACT_HORA = '%1' WHERE (COD_EMPR, COD_EMPL, "
                           "COD_PREN) = (SELECT COD_EMPR, COD_EMPL, COD_PREN FROM "
                           "RL_EMTAL ORDER BY 1, 2, 3 LIMIT 1 OFFSET %2)")
                .arg(stored[i])
                .arg(i));
    const auto client = signedOn(startDaemonIn("Europe/Madrid"));
    const appserver::ResultSet result = client->open(
        kServer, QStringLiteral("DtsPGeneral"),
        QStringLiteral("SELECT ACT_HORA FROM RL_EMTAL WHERE ACT_HORA IS NOT NULL ORDER BY 1"), {});
    ASSERT_EQ(result.rows.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i) {
        const QDateTime value = result.rows[i].value(0).toDateTime();
        const QDateTime expected = QDateTime::fromString(
            stored[i], i == 2 ? "yyyy-MM-dd HH:mm:ss.zzz" : "yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(value.date(), expected.date()) << stored[i].toStdString();
        EXPECT_EQ(value.time(), expected.time()) << stored[i].toStdString();
        EXPECT_EQ(value.timeSpec(), Qt::LocalTime) << stored[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DateTimesTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
