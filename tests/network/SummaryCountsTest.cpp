// The order summary's grouped statement through the daemon, on SQLite and on PostgreSQL: the
// counts of the list's statement, its conditions kept, and only of the session's companies.
#include "DResumenTallas.h"

#include "DaemonProcess.h"
#include "EngineDaemons.h"

#include <QMap>

namespace {

using Counts = QMap<QString, int>; // "garment|size" = count

Counts byKey(const QList<ConteoTalla>& conteos) {
    Counts counts;
    for (const ConteoTalla& conteo : conteos)
        counts.insert(QStringLiteral("%1|%2").arg(conteo.prenda).arg(conteo.talla),
                      conteo.cantidad);
    return counts;
}

class SummaryCountsTest : public EngineDaemons {
protected:
    // The grouped statement run by the trusted in-process server over the whole table.
    Counts grouped(const QString& condition) const {
        const appserver::ResultSet result = direct()->open(
            kServer, QStringLiteral("DtsPGeneral"),
            QStringLiteral("SELECT COD_PREN, COD_TALL, COUNT(*) FROM RL_EMTAL WHERE %1 "
                           "GROUP BY COD_PREN, COD_TALL")
                .arg(condition),
            {});
        Counts counts;
        for (const appserver::Row& row : result.rows)
            counts.insert(QStringLiteral("%1|%2")
                              .arg(row.value(0).toDouble())
                              .arg(row.value(1).toString().trimmed()),
                          row.value(2).toInt());
        return counts;
    }
};

TEST_P(SummaryCountsTest, TheDaemonCountsTheListsRowsInOneGroupedStatement) {
    // Another company's assignments, which ANA may not see.
    writeDirectly(QStringLiteral(
        "INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR) VALUES (9, 'Otra', '1')"));
    writeDirectly(QStringLiteral("INSERT INTO BI_PREND (COD_EMPR, COD_PREN, NOM_PREN) VALUES "
                                 "(9, 1, 'CAMISA')"));
    writeDirectly(QStringLiteral("INSERT INTO BI_PRTAL (COD_EMPR, COD_PREN, COD_TALL) VALUES "
                                 "(9, 1, 'S')"));
    writeDirectly(QStringLiteral("INSERT INTO RL_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) "
                                 "VALUES (9, 1, 'A', 'B')"));
    writeDirectly(QStringLiteral("INSERT INTO RL_EMTAL (ACT_USUA, ACT_ESTA, COD_EMPR, COD_EMPL, "
                                 "COD_PREN, COD_TALL) VALUES ('X', 'A', 9, 1, 1, 'S')"));
    const auto remote = signedOn(startDaemon());
    const ServidorResumen servidor{*remote, kServer};
    const appserver::Params company{
        {QStringLiteral("EMPRESA_ACTUAL"), QVariant::fromValue(qint16(1))}};

    const Counts all = byKey(ConteosDelServidor(
        servidor,
        QStringLiteral("SELECT * FROM RL_EMTAL\r\n WHERE COD_EMPR = :EMPRESA_ACTUAL ORDER BY "
                       "COD_EMPL"),
        company));
    EXPECT_FALSE(all.isEmpty());
    EXPECT_EQ(all, grouped(QStringLiteral("COD_EMPR = 1")));
    // A condition of the query by example stays; without the company's, the engine shows the
    // session's companies only.
    const Counts shirts = byKey(ConteosDelServidor(
        servidor,
        QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = :EMPRESA_ACTUAL AND COD_PREN = "
                       ":P ORDER BY COD_EMPL"),
        company + appserver::Params{{QStringLiteral("P"), 1.0}}));
    EXPECT_EQ(shirts, grouped(QStringLiteral("COD_EMPR = 1 AND COD_PREN = 1")));
    EXPECT_EQ(byKey(ConteosDelServidor(servidor, QStringLiteral("SELECT * FROM RL_EMTAL"), {})),
              grouped(QStringLiteral("COD_EMPR IN (1, 2)")));

    // Laid out with the company's garments and sizes, read through the daemon too.
    const ResumenTallas resumen = ArmarResumen(
        servidor, 1,
        ConteosDelServidor(
            servidor, QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = :EMPRESA_ACTUAL"),
            company));
    int total = 0;
    for (auto it = all.begin(); it != all.end(); ++it)
        total += it.value();
    EXPECT_EQ(resumen.total, total);
    ASSERT_FALSE(resumen.prendas.isEmpty());
    EXPECT_FALSE(resumen.prendas.first().nombre.startsWith(QStringLiteral("Prenda ")));
}

INSTANTIATE_TEST_SUITE_P(Engines, SummaryCountsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
