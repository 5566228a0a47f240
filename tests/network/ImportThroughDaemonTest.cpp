// An import of sizes through the daemon, on SQLite and on PostgreSQL: every row kept in one
// transaction, or none when some of them meet a change made since the preview read them.
#include "DImportarTallas.h"

#include "DaemonProcess.h"
#include "EngineDaemons.h"

#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"

#include <algorithm>

namespace {

// Both tests build a sheet in memory, classify it against a snapshot that LeerDatosEmpresa read
// through the daemon, and save the classified rows with AplicarImportacion. The helpers scalar and
// history then look at the database through direct(), apart from the session under test, so counts
// taken before and after show whether anything was kept. The order matters: the snapshot must be
// read before a conflicting write for the conflict to arise, and read again before a retry can
// succeed.
class ImportThroughDaemonTest : public EngineDaemons {
protected:
    QVariant scalar(const QString& sql) const {
        // A result without rows falls through both value(0) calls to an invalid QVariant, which
        // toInt() turns into 0 rather than failing.
        return direct()
            ->open(kServer, QStringLiteral("DtsPGeneral"), sql, {})
            .rows.value(0)
            .value(0);
    }
    // The changes the history holds of one assignment of company 1.
    qsizetype history(const QStringList& row) const {
        // The statement is left empty and the key goes in as parameters. The row's first two cells
        // must be applicant and garment, the column order that sheetFor writes.
        return direct()
            ->open(kServer, QStringLiteral("DtsPHistorial"), {},
                   {{QStringLiteral("COD_EMPR"), 1},
                    {QStringLiteral("COD_EMPL"), row.at(0)},
                    {QStringLiteral("COD_PREN"), row.at(1)}})
            .rows.size();
    }
};

// Two free applicant-garment pairs of company 1 with one of their sizes each, and one assigned
// pair with another of its garment's sizes: two rows new, one a change.
HojaTallas sheetFor(const DatosEmpresa& datos) {
    HojaTallas hoja;
    hoja.encabezado = {QStringLiteral("COD_EMPL"), QStringLiteral("COD_PREN"),
                       QStringLiteral("COD_TALL")};
    // Fixed notation without decimals: the default format keeps six significant digits and would
    // turn 1234567 into 1.23457e+06, which no longer names the same code.
    const auto codigo = [](double valor) { return QString::number(valor, 'f', 0); };
    // The change is sought first, so that it lands at index 0, where the test expects it. The
    // isEmpty() checks in both loops stop the search after one row.
    for (auto it = datos.asignaciones.begin();
         it != datos.asignaciones.end() && hoja.filas.isEmpty(); ++it) {
        const QString actual = it.value().value(QStringLiteral("COD_TALL")).toString().trimmed();
        for (const QString& talla : datos.tallas.value(it.key().second))
            if (talla != actual && hoja.filas.isEmpty()) {
                hoja.filas << QStringList{codigo(it.key().first), codigo(it.key().second), talla};
                // Row numbers count as in a spreadsheet whose header is row 1, so the first data
                // row is 2.
                hoja.numeros << 2;
            }
    }
    for (double empleado : datos.empleados)
        for (double prenda : datos.prendas)
            if (!datos.asignaciones.contains({empleado, prenda}) &&
                !datos.tallas.value(prenda).isEmpty() && hoja.filas.size() < 3) {
                hoja.filas << QStringList{codigo(empleado), codigo(prenda),
                                          datos.tallas.value(prenda).begin().value()};
                // With one row already in the sheet this gives 1 + 2 = 3, and then 2 + 2 = 4: the
                // "fila 4" that the conflict message must name.
                hoja.numeros << int(hoja.numeros.size()) + 2;
            }
    return hoja;
}

TEST_P(ImportThroughDaemonTest, AllTheRowsOrNoneAndAConflictNamesItsRows) {
    const auto remote = signedOn(startDaemon());
    gStCodiUsua = QStringLiteral("ANA");
    // This snapshot goes stale on purpose: the insert below comes after it, so the third row stays
    // classified as new although its pair is already taken.
    const DatosEmpresa datos = LeerDatosEmpresa(*remote, kServer, 1);
    const HojaTallas hoja = sheetFor(datos);
    ASSERT_EQ(hoja.filas.size(), 3);
    const QList<FilaImportada> filas = ClasificarFilas(hoja, {0, 1, 2}, datos);
    ASSERT_EQ(filas.at(0).estado, EstadoImportacion::Cambio);
    ASSERT_EQ(filas.at(1).estado, EstadoImportacion::Nueva);
    ASSERT_EQ(filas.at(2).estado, EstadoImportacion::Nueva);

    // Meanwhile someone else assigns row 4's pair: an insert that the engine would refuse.
    const QStringList taken = hoja.filas.at(2);
    writeDirectly(QStringLiteral("INSERT INTO RL_EMTAL (ACT_USUA, ACT_ESTA, COD_EMPR, COD_EMPL, "
                                 "COD_PREN, COD_TALL) VALUES ('LUIS', 'A', 1, %1, %2, '%3')")
                      .arg(taken.at(0), taken.at(1), taken.at(2)));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1");
    // Counted after the other user's insert, so that row is part of the number and a refused
    // import must leave it exactly as it is.
    const int before = scalar(count).toInt();
    const qsizetype changedBefore = history(hoja.filas.at(0));
    try {
        AplicarImportacion(*remote, kServer, filas, 1);
        ADD_FAILURE() << "the import was kept";
    } catch (const host::Exception& error) {
        // The full stop is part of the match, so a longer number such as 40 would not pass for row
        // 4. Row 3 is valid and must not be blamed, even though it is not kept either.
        EXPECT_TRUE(error.message().contains(QLatin1String("fila 4."))) << error.what();
        EXPECT_FALSE(error.message().contains(QLatin1String("fila 3")));
    }
    EXPECT_EQ(scalar(count).toInt(), before);
    EXPECT_EQ(history(hoja.filas.at(0)), changedBefore);
    EXPECT_EQ(history(hoja.filas.at(1)), 0);

    // Read again, the taken row is unchanged and the others go in, stamped and recorded.
    const QList<FilaImportada> again =
        ClasificarFilas(hoja, {0, 1, 2}, LeerDatosEmpresa(*remote, kServer, 1));
    EXPECT_EQ(again.at(2).estado, EstadoImportacion::SinCambio);
    EXPECT_EQ(AplicarImportacion(*remote, kServer, again, 1), 2);
    // Two rows are saved but the table grows by one, since the change updates an existing
    // assignment.
    EXPECT_EQ(scalar(count).toInt(), before + 1);
    // The two halves of the OR match one row apiece, the change marked 'M' with its new size and
    // the insert marked 'A', hence the expected 2.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                              "ACT_USUA = 'ANA' AND ((ACT_ESTA = 'M' AND COD_EMPL = %1 AND "
                              "COD_PREN = %2 AND COD_TALL = '%3') OR (ACT_ESTA = 'A' AND "
                              "COD_EMPL = %4 AND COD_PREN = %5))")
                   .arg(hoja.filas.at(0).at(0), hoja.filas.at(0).at(1), hoja.filas.at(0).at(2),
                        hoja.filas.at(1).at(0), hoja.filas.at(1).at(1)))
            .toInt(),
        2);
    EXPECT_GT(history(hoja.filas.at(0)), changedBefore);
    EXPECT_GT(history(hoja.filas.at(1)), 0);
}

// Cancelar while the daemon saves: it stops the request, keeps nothing and still serves.
TEST_P(ImportThroughDaemonTest, AStopAskedForWhileSavingKeepsNothing) {
    constexpr int kRows = 10000;
    // Adds applicants 800001 to 810000. They must exist before LeerDatosEmpresa runs, so that the
    // snapshot the sheet is classified against includes them.
    writeDirectly(QStringLiteral("WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N "
                                 "WHERE X < %1) INSERT INTO RL_EMPLE (COD_EMPR, COD_EMPL, "
                                 "NOM_EMPL, APE_EMPL) SELECT 1, 800000 + X, 'P', 'Q' FROM N")
                      .arg(kRows));
    const auto remote = signedOn(startDaemon());
    gStCodiUsua = QStringLiteral("ANA");
    const DatosEmpresa datos = LeerDatosEmpresa(*remote, kServer, 1);
    // Any garment with at least one size will do, as the same garment and size are given to all
    // the new applicants.
    const auto garment = std::find_if(datos.tallas.begin(), datos.tallas.end(),
                                      [](const auto& sizes) { return !sizes.isEmpty(); });
    ASSERT_NE(garment, datos.tallas.end());
    HojaTallas hoja;
    hoja.encabezado = {QStringLiteral("COD_EMPL"), QStringLiteral("COD_PREN"),
                       QStringLiteral("COD_TALL")};
    for (int i = 1; i <= kRows; ++i) {
        hoja.filas << QStringList{QString::number(800000 + i), QString::number(garment.key()),
                                  garment.value().begin().value()};
        hoja.numeros << i + 1;
    }
    const QList<FilaImportada> filas = ClasificarFilas(hoja, {0, 1, 2}, datos);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1");
    const int before = scalar(count).toInt();

    appserver::CallProgress progress;
    int waited = 0;
    try {
        // The callback runs while the save is under way and sets the stop flag from there, so the
        // request is cancelled in mid-course and not before it starts.
        AplicarImportacion(*remote, kServer, filas, 1, &progress, [&] {
            ++waited;
            progress.stop = true;
        });
        ADD_FAILURE() << "the import was kept";
    } catch (const host::Exception& error) {
        EXPECT_TRUE(error.message().contains(u"Se canceló a pedido del usuario"_qs))
            << error.what();
    }
    // Shows that the callback did run, so the cancellation came from the flag it sets.
    EXPECT_GT(waited, 0);
    EXPECT_EQ(scalar(count).toInt(), before);
    // The session still serves.
    EXPECT_EQ(remote->open(kServer, QStringLiteral("DtsPGeneral"), count, {})
                  .rows.value(0)
                  .value(0)
                  .toInt(),
              before);
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportThroughDaemonTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
