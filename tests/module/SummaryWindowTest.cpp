// The order summary (Ctrl+R): garments by sizes of the list's applicants, counted by the server
// or, while the list is searched, from the rows shown; its chart, exports and report.
#include "ModalSink.h"
#include "ModuleFixture.h"
#include "ZipEntries.h"

#include "DRlEmtal.h"
#include "UResumenTallas.h"
#include "URlEmtal.h"

#include "host/core/data/Field.h"
#include "host/widgets/data/QuendalDBgrid.h"
#include "host/widgets/report/PreviewForm.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTest>

#include <sqlite3.h>

namespace {

// Cells of a summary as "garment|size" = count.
using Cuentas = QMap<QString, int>;

// Each test compares independent readings of the same counts: grouped() asks the database file,
// shown() reads the table widget, and the chart test reads the bars. They use the same
// "garment|size" keys, so two readings compare with a plain ==, and a failure prints the cells of
// both.
class SummaryWindow : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // grouped() joins RL_EMPLE, so applicant 400 needs a row there, or its two assignments
        // below would drop out of the expected counts.
        sql(QStringLiteral("INSERT INTO RL_EMPLE VALUES (1, 400, 'JUAN', 'ROJAS')"));
        // Each string fills four columns at once: company, applicant, garment and size. The first
        // one gives applicant 300 garment 1 in size S.
        for (const char* fila : {"1, 300, 1, 'S'", "1, 400, 1, 'M'", "1, 400, 2, '32'"})
            sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', "
                               "'A', %1, NULL)")
                    .arg(QLatin1String(fila)));
        // The rows went in by plain SQL, behind the data set that the window already has open; it
        // has to read them again before a search can find them.
        DtmRlEmtal->QryRlEmtal->Refresh();
    }

    // Goes through the action as the user does. The lookup relies on the summary being a child of
    // the main window and gives null when none was opened.
    TFrmResumenTallas* open() {
        QAction* action = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actResumenTallas"));
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
        action->trigger();
        return FrmRlEmtal->findChild<TFrmResumenTallas*>();
    }

    // The grouped statement run on the file itself, by garment name and size.
    Cuentas grouped(const QString& condition = QStringLiteral("1 = 1")) const {
        Cuentas cuentas;
        // A connection of its own keeps the expected counts apart from the code under test.
        sqlite3* db = nullptr;
        sqlite3_open(path_.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        // The condition is added to the company filter; the default 1 = 1 lets every assignment of
        // company 1 through.
        const QByteArray text =
            QStringLiteral("SELECT P.NOM_PREN, T.COD_TALL, COUNT(*) FROM RL_EMTAL T JOIN BI_PREND "
                           "P ON P.COD_EMPR = T.COD_EMPR AND P.COD_PREN = T.COD_PREN JOIN "
                           "RL_EMPLE E ON E.COD_EMPR = T.COD_EMPR AND E.COD_EMPL = T.COD_EMPL "
                           "WHERE T.COD_EMPR = 1 AND %1 GROUP BY P.NOM_PREN, T.COD_TALL")
                .arg(condition)
                .toUtf8();
        sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr);
        // GROUP BY gives one row for each garment and size, so an insert has nothing to overwrite.
        // Trimming takes any padding off the names, which would otherwise make the keys differ
        // from the table's texts.
        while (sqlite3_step(st) == SQLITE_ROW)
            cuentas.insert(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                        .trimmed() +
                    u'|' +
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))
                        .trimmed(),
                sqlite3_column_int(st, 2));
        // The statement goes before the connection: sqlite3_close refuses to close while a
        // statement is still open.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return cuentas;
    }

    // The table's non-empty cells of garments, and checks its totals against them.
    static Cuentas shown(const QTableWidget& tabla) {
        Cuentas cuentas;
        // The first column holds the garment and the last one its total; the sizes stand between
        // them. With Prenda, S, M and Total there are 4 columns, and the inner loop visits 1 and
        // 2.
        const int columnas = tabla.columnCount();
        const int filas = tabla.rowCount();
        EXPECT_EQ(tabla.horizontalHeaderItem(0)->text(), QStringLiteral("Prenda"));
        EXPECT_EQ(tabla.horizontalHeaderItem(columnas - 1)->text(), QStringLiteral("Total"));
        EXPECT_EQ(tabla.item(filas - 1, 0)->text(), QStringLiteral("Total"));
        // Indexed like the table's columns, so slot 0 stays unused and the last slot gathers the
        // row sums for the grand total.
        QList<int> porColumna(columnas, 0);
        // Stops before the last row, which holds the totals and would otherwise be counted as a
        // garment.
        for (int fila = 0; fila < filas - 1; ++fila) {
            int suma = 0;
            for (int columna = 1; columna < columnas - 1; ++columna) {
                const QString texto = tabla.item(fila, columna)->text();
                // An empty cell means that the garment does not come in that size, so it adds
                // nothing to either total.
                if (texto.isEmpty())
                    continue;
                suma += texto.toInt();
                porColumna[columna] += texto.toInt();
                // A 0 is left out because the grouped statement returns no row for a size without
                // assignments; keeping it would make the two maps differ.
                if (texto.toInt() > 0)
                    cuentas.insert(tabla.item(fila, 0)->text() + u'|' +
                                       tabla.horizontalHeaderItem(columna)->text(),
                                   texto.toInt());
            }
            EXPECT_EQ(tabla.item(fila, columnas - 1)->text().toInt(), suma);
            porColumna[columnas - 1] += suma;
        }
        // Runs through the last column too, so the grand total is checked against the sum of the
        // row totals.
        for (int columna = 1; columna < columnas; ++columna)
            EXPECT_EQ(tabla.item(filas - 1, columna)->text().toInt(), porColumna[columna]);
        return cuentas;
    }

    // A test sets onModal before the call that opens a dialog; the function receives that dialog
    // and returns its result.
    ModalSink sink;
};

TEST_F(SummaryWindow, CountsWhatTheGroupedStatementCountsInEachGarmentsSizeOrder) {
    TFrmResumenTallas* resumen = open();
    ASSERT_NE(resumen, nullptr);
    EXPECT_EQ(shown(*resumen->Tabla), grouped());
    // SetUp adds one of the two, applicant 300's; the other comes from the base fixture's data.
    EXPECT_EQ(grouped().value(QStringLiteral("CAMISA|S")), 2);
    // Garments by name; CAMISA's sizes stand in the order BI_PRTAL gives them, PANTALON's 32
    // after them; PANTALON has no S, which is an empty cell, not a 0.
    EXPECT_EQ(resumen->Tabla->item(0, 0)->text(), QStringLiteral("CAMISA"));
    EXPECT_EQ(resumen->Tabla->item(1, 0)->text(), QStringLiteral("PANTALON"));
    QStringList camisa;
    for (const QString& talla : resumen->Resumen().tallas)
        camisa << talla;
    // The expected order is read from the database rather than written here: the sizes come back
    // joined by commas and are split into a list again.
    const QStringList orden{scalar(QStringLiteral("SELECT group_concat(COD_TALL, ',') FROM "
                                                  "(SELECT COD_TALL FROM BI_PRTAL WHERE "
                                                  "COD_EMPR = 1 AND COD_PREN = 1)"))
                                .toString()
                                .split(u',')};
    // Comparing whole lists also requires BI_PRTAL to hold exactly two sizes for this garment; a
    // third would fail here.
    EXPECT_EQ(camisa.mid(0, 2), orden);
    EXPECT_EQ(camisa.value(2), QStringLiteral("32"));
    // The sizes start at column 1, after the garment's name, hence the 1 added to the position of
    // S in the list.
    EXPECT_TRUE(
        resumen->Tabla->item(1, 1 + int(camisa.indexOf(QStringLiteral("S"))))->text().isEmpty());
    EXPECT_TRUE(resumen->lblTitulo->text().contains(QStringLiteral("todos los registros")));
    EXPECT_TRUE(resumen->lblTitulo->text().contains(QStringLiteral("Textiles Andinos")));
    // Ctrl+R again brings the same window forward.
    EXPECT_EQ(open(), resumen);
}

TEST_F(SummaryWindow, FollowsTheSearchAndTheListsChanges) {
    TFrmResumenTallas* resumen = open();
    FrmRlEmtal->edtBuscar->setText(QStringLiteral("rojas"));
    // The table may follow the search only after events have run, so the test polls the title,
    // which names the search, before it compares any counts.
    QTRY_VERIFY(resumen->lblTitulo->text().contains(QStringLiteral("«rojas»")));
    const Cuentas deLaBusqueda = grouped(QStringLiteral("E.APE_EMPL = 'ROJAS'"));
    // Applicant 400 gives two of the three cells, sizes M and 32; the third belongs to another
    // ROJAS of the base data.
    EXPECT_EQ(deLaBusqueda.size(), 3);
    EXPECT_EQ(shown(*resumen->Tabla), deLaBusqueda);

    FrmRlEmtal->edtBuscar->clear();
    QTRY_VERIFY(resumen->lblTitulo->text().contains(QStringLiteral("todos los registros")));
    EXPECT_EQ(shown(*resumen->Tabla), grouped());

    // A post changes the counts, a refused one nothing.
    ASSERT_TRUE(DtmRlEmtal->QryRlEmtal->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    // The record located is applicant 100's garment 1, in a size other than S until now, so the
    // change moves one count into CAMISA|S.
    DtmRlEmtal->QryRlEmtal->Edit();
    DtmRlEmtal->QryRlEmtal->FieldByName(QStringLiteral("COD_TALL"))
        ->SetAsString(QStringLiteral("S"));
    DtmRlEmtal->QryRlEmtal->Post();
    // Two before the post and three after it. Polled, because the recount may come after Post has
    // returned.
    QTRY_COMPARE(shown(*resumen->Tabla).value(QStringLiteral("CAMISA|S")), 3);
    EXPECT_EQ(shown(*resumen->Tabla), grouped());
}

TEST_F(SummaryWindow, TheChartShowsTheTablesCountsOfTheGarmentsSelected) {
    TFrmResumenTallas* resumen = open();
    // Reads the bars back into the table's form: each set is a size and each category a garment. A
    // set holds a value for every garment, so the zeros are skipped as shown() skips them.
    const auto charted = [&] {
        Cuentas cuentas;
        QChart* chart = resumen->Grafico->chart();
        const auto* series = qobject_cast<QStackedBarSeries*>(chart->series().value(0));
        EXPECT_NE(series, nullptr);
        const auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        for (const QBarSet* set : series->barSets())
            for (int i = 0; i < set->count(); ++i)
                if (set->at(i) > 0)
                    cuentas.insert(axis->at(i) + u'|' + set->label(), int(set->at(i)));
        return cuentas;
    };
    EXPECT_EQ(charted(), shown(*resumen->Tabla));
    // Row 1 is PANTALON because the garments are sorted by name; selecting it narrows the chart to
    // that garment.
    resumen->Tabla->selectRow(1); // PANTALON
    Cuentas pantalon;
    // The selection leaves the table whole, so the expected bars are filtered out of all its
    // cells. The prefix includes the separator, so a garment whose name merely begins with
    // PANTALON would not match.
    const Cuentas todas = shown(*resumen->Tabla);
    for (auto it = todas.begin(); it != todas.end(); ++it)
        if (it.key().startsWith(QStringLiteral("PANTALON|")))
            pantalon.insert(it.key(), it.value());
    EXPECT_EQ(charted(), pantalon);
    // With nothing selected the chart goes back to every garment.
    resumen->Tabla->clearSelection();
    EXPECT_EQ(charted(), shown(*resumen->Tabla));
}

TEST_F(SummaryWindow, ExportsTheTableToCsvAndToAWorkbookWithANativeChart) {
    TFrmResumenTallas* resumen = open();
    const QString csv = dir_.filePath(QStringLiteral("resumen.csv"));
    const QString xlsx = dir_.filePath(QStringLiteral("resumen.xlsx"));
    for (const QString& file : {csv, xlsx}) {
        // Replaced on each pass, since it captures that pass's file by reference and must be in
        // place before the export opens its dialog.
        sink.onModal = [&](QDialog& dialog) {
            // The cast to a reference throws if some other dialog opens, so the test cannot pass
            // by accepting the wrong one.
            dynamic_cast<QFileDialog&>(dialog).selectFile(file);
            return int(QDialog::Accepted);
        };
        file == csv ? resumen->ExportarCsv() : resumen->ExportarXlsx();
    }
    QFile texto(csv);
    ASSERT_TRUE(texto.open(QIODevice::ReadOnly));
    // The first three bytes are dropped before decoding and take no part in the comparison.
    const QStringList lines =
        QString::fromUtf8(texto.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // The lines hold the table as the window shows it.
    const QTableWidget& tabla = *resumen->Tabla;
    QStringList expected;
    QStringList header;
    for (int column = 0; column < tabla.columnCount(); ++column)
        header << tabla.horizontalHeaderItem(column)->text();
    expected << header.join(u',');
    for (int row = 0; row < tabla.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < tabla.columnCount(); ++column)
            cells << tabla.item(row, column)->text();
        expected << cells.join(u',');
    }
    // The file ends with a line break, so the split leaves one empty string after the totals row:
    // "a\r\nb\r\n" gives "a", "b" and "".
    expected << QString();
    EXPECT_EQ(lines, expected);
    const QStringList tallas = resumen->Resumen().tallas;

    const QMap<QString, QByteArray> entries = readZip(xlsx);
    ASSERT_TRUE(entries.contains(QStringLiteral("xl/charts/chart1.xml")));
    const QByteArray chart = entries.value(QStringLiteral("xl/charts/chart1.xml"));
    EXPECT_TRUE(chart.contains("<c:grouping val=\"stacked\"/>"));
    // The workbook's chart is built like the window's, with one series for each size, and so is
    // its stacking.
    EXPECT_EQ(chart.count("<c:ser>"), tallas.size());
    const QByteArray sheet = entries.value(QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("PANTALON"));
    // The categories span two cells, A4 and A5, one for each garment in the table.
    EXPECT_TRUE(chart.contains("Resumen!$A$4:$A$5")) << chart.toStdString();
    // One message for each of the two exports.
    EXPECT_EQ(sink.messages.size(), 2);
}

TEST_F(SummaryWindow, PrintsUnderTheCompanyHeaderOfTheListsReport) {
    TFrmResumenTallas* resumen = open();
    QStringList found;
    const QStringList texts{QStringLiteral("Textiles Andinos S.A."),
                            QStringLiteral("NIT: 900123456-7"),
                            QStringLiteral("Resumen de tallas"),
                            resumen->Titulo(),
                            QStringLiteral("PANTALON"),
                            QStringLiteral("Usuario: %1").arg(FrmRlEmtal->CodiUsua())};
    // The texts are looked up inside the callback, while the preview is open. Found ones are added
    // in the order of the expected list, so the comparison at the end names the missing ones and
    // also fails if no preview opened.
    sink.onModal = [&](QDialog& dialog) {
        auto& preview = dynamic_cast<host::TfrxPreviewForm&>(dialog);
        for (const QString& text : texts)
            if (preview.Find(text))
                found << text;
        // The list's own report title must not appear, which shows that only the company header is
        // shared.
        EXPECT_FALSE(preview.Find(QStringLiteral("Descripción de Tallas de Postulantes")));
        return int(QDialog::Accepted);
    };
    resumen->Imprimir();
    EXPECT_EQ(found, texts);
}

} // namespace
