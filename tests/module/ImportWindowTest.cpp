// Importing sizes from a file (Archivo, "Importar tallas..."): every row previewed as new,
// change, unchanged or refused with its reason, nothing written until accepted, then all the
// accepted rows or none; files that are no sheet of sizes refused whole.
#include "ModalSink.h"
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "UImportarTallas.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "host/core/data/ClientDataSet.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <QScopeGuard>

#include <sqlite3.h>
#include <zip.h>

namespace {

// A workbook of one sheet whose cells are `rows` (inline strings), or whatever `sheet` says.
void writeWorkbook(const QString& path, const QByteArray& sheet,
                   const QByteArray& workbook =
                       "<workbook "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships\"><sheets><sheet name=\"Hoja1\" sheetId=\"1\" "
                       "r:id=\"rId1\"/></sheets></workbook>") {
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip reads a buffer's data only in zip_close, after the caller's content may be gone, so
    // it is given a copy. The final 1 hands over that copy, which libzip releases with free(); it
    // must therefore come from malloc, not new. Compression level 1 is the fastest, which matters
    // for the 100 MB cell below.
    const auto add = [&](const char* name, const QByteArray& content) {
        auto* copy = static_cast<char*>(malloc(size_t(content.size())));
        memcpy(copy, content.constData(), size_t(content.size()));
        zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(content.size()), 1);
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    };
    add("[Content_Types].xml", "<Types/>");
    // An empty workbook leaves out these three parts, giving a valid zip that is no workbook.
    if (!workbook.isEmpty()) {
        add("xl/workbook.xml", workbook);
        // Ties rId1, which the default workbook names for its one sheet, to the sheet's path in
        // the zip.
        add("xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
            "</Relationships>");
        // Shared text 0 is "Identificación"; text 1 is split in two runs, "Pren" and "da", which a
        // reader must join to find the column Prenda.
        add("xl/sharedStrings.xml", "<sst><si><t>Identificación</t></si><si><r><t>Pren</t></r>"
                                    "<r><t>da</t></r></si></sst>");
    }
    add("xl/worksheets/sheet1.xml", sheet);
    // The file is written here, so a failure to write it shows at this point and not in add().
    ASSERT_EQ(zip_close(zip), 0);
}

// Builds a sheet from plain texts, numbering the rows from 1. The texts go in unescaped, so they
// must hold no "&" or "<"; cells carry no reference, and their order alone gives the column.
QByteArray sheetOf(const QList<QStringList>& rows) {
    QByteArray xml = "<worksheet><sheetData>";
    int number = 0;
    for (const QStringList& row : rows) {
        xml += "<row r=\"" + QByteArray::number(++number) + "\">";
        for (const QString& cell : row)
            xml += "<c t=\"inlineStr\"><is><t>" + cell.toUtf8() + "</t></is></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// The fixture plays the user through both dialogs of the import, the file choice and the preview,
// and keeps what the preview showed as text. stored() and history() condense the database into
// values that can be compared before and after, which is how the tests prove that nothing was
// written.
class ImportWindow : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        server_->signOn({QStringLiteral("ana"), QStringLiteral("clave"), 1});
    }

    // Writes content under the fixture's folder and returns its path. The file is closed on
    // return, before a caller can import it, and an existing file of that name is replaced.
    QString file(const QString& name, const QByteArray& content) const {
        const QString path = dir_.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }

    // Runs the menu's command on `path`; `preview` plays the user's part in the preview and
    // returns whether to import.
    void import(const QString& path, const std::function<bool(TFrmImportarTallas&)>& preview = {}) {
        sink.onModal = [&](QDialog& dialog) {
            // The file dialog comes first and the preview second, through the same handler. If the
            // file is refused, no preview opens, and rows and previewed keep what they held, so a
            // test that imports again and checks previewed must reset it.
            if (auto* files = dynamic_cast<QFileDialog*>(&dialog)) {
                files->selectFile(path);
                return int(QDialog::Accepted);
            }
            auto& vista = dynamic_cast<TFrmImportarTallas&>(dialog);
            previewed = true;
            rows.clear();
            // A row reads number, state, then the reason or, when there is none, the size it had
            // before: "3|Cambio|M" or "7|Rechazada|La talla XL no es de la prenda 2.".
            for (const FilaImportada& fila : vista.Filas())
                rows << QStringLiteral("%1|%2|%3")
                            .arg(fila.numero)
                            .arg(TextoEstado(fila.estado),
                                 fila.motivo.isEmpty() ? fila.tallaAnterior : fila.motivo);
            // Without a preview function the answer is no, so import(path) alone just looks and
            // writes nothing.
            return int(preview && preview(vista) ? QDialog::Accepted : QDialog::Rejected);
        };
        FrmRlEmtal->findChild<QAction*>(QStringLiteral("actImportarTallas"))->trigger();
    }

    QString stored() const {
        // One text for the whole table, with entries such as 100/1/S/M/ana: applicant, garment,
        // size, state and user. The inner ORDER BY keeps two readings comparable. COALESCE is
        // needed because a NULL size would make the entry NULL, and group_concat leaves those out.
        return scalar(QStringLiteral("SELECT group_concat(CAST(COD_EMPL AS INTEGER) || '/' || "
                                     "CAST(COD_PREN AS INTEGER) || '/' || "
                                     "COALESCE(COD_TALL, '') || '/' || ACT_ESTA || '/' || "
                                     "ACT_USUA, ' ') FROM (SELECT * FROM RL_EMTAL ORDER BY "
                                     "COD_EMPR, COD_EMPL, COD_PREN)"))
            .toString();
    }
    // Counts the whole history, so a change recorded for any record shows.
    int history() const { return scalar(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO")).toInt(); }

    ModalSink sink;
    QStringList rows;
    bool previewed = false;
};

// Applicant 100 has CAMISA M and PANTALON 32, 200 CAMISA S; garment 3 (BOTAS) has no sizes.
const QByteArray kRows = "Identificación,Prenda,Talla\r\n"
                         "300,1,s\r\n"           // 2: new, the size's case as stored
                         "100,1,S\r\n"           // 3: change from M
                         "200,1,S\r\n"           // 4: unchanged
                         "999,1,S\r\n"           // 5: no such applicant in the company
                         "300,7,S\r\n"           // 6: no such garment
                         "300,2,XL\r\n"          // 7: not a size of the garment
                         "300,1,M\r\n"           // 8: the file's second size of that garment
                         "abc,1,S\r\n"           // 9: no code
                         "300,2\r\n"             // 10: no size
                         "\r\n"                  // an empty line is no row
                         "\"300\",\"2\",32\r\n"; // 12: new, quoted

TEST_F(ImportWindow, PreviewsEveryRowAndWritesNothingUntilAccepted) {
    const QString before = stored();
    const int histories = history();
    import(file(QStringLiteral("tallas.csv"), kRows));
    ASSERT_TRUE(previewed) << sink.messages.join(u'\n').toStdString();
    EXPECT_EQ(rows, (QStringList{
                        "2|Nueva|",
                        "3|Cambio|M",
                        "4|Sin cambio|S",
                        "5|Rechazada|El postulante 999 no existe en la empresa 1.",
                        "6|Rechazada|La prenda 7 no existe en la empresa 1.",
                        "7|Rechazada|La talla XL no es de la prenda 2.",
                        "8|Rechazada|Repetida: la fila 2 ya trae esta prenda para el postulante.",
                        "9|Rechazada|Mal formada: la identificación «abc» no es un número.",
                        "10|Rechazada|Mal formada: falta la identificación, la prenda o la talla.",
                        "12|Nueva|",
                    }));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(history(), histories);

    import(file(QStringLiteral("tallas.csv"), kRows), [](TFrmImportarTallas&) { return true;
});
// Rows 2 and 12 are new and row 3 is a change. Six refused rows do not hold back the others, and
// the unchanged row is not counted.
EXPECT_EQ(sink.messages.value(0), QStringLiteral("Se importaron 3 tallas: 2 nuevas y 1 cambios."));
// The M after the size is the state of a changed record; the added ones below carry A.
EXPECT_TRUE(stored().contains(QStringLiteral("100/1/S/M/ana")));
// The file says "s", but the size is stored as "S", the way the garment's list has it.
EXPECT_TRUE(stored().contains(QStringLiteral("300/1/S/A/ana")));
EXPECT_TRUE(stored().contains(QStringLiteral("300/2/32/A/ana")));
EXPECT_TRUE(stored().contains(QStringLiteral("200/1/S/A/ana"))); // unchanged, not rewritten
// One history record of the size for each row written: M to S for the change, and from NULL to S
// and to 32 for the two inserts.
EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO WHERE HIS_COLU = 'COD_TALL' "
                                "AND COD_USUA = 'ana' AND ((HIS_ANTE = 'M' AND HIS_NUEV = 'S') "
                                "OR (HIS_ANTE IS NULL AND HIS_NUEV IN ('S', '32')))"))
              .toInt(),
          3);
// The list shows what was imported.
EXPECT_TRUE(DtmRlEmtal->QryRlEmtal->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {300.0, 2.0}));
} // namespace

TEST_F(ImportWindow, ColumnsAreFoundByNameOrChosenAndWorkbooksReadLikeText) {
    // Names in any case and without accents, ";" and the locale's code page.
    const QString latin = file(QStringLiteral("latin.csv"),
                               QByteArray("talla;IDENTIFICACI\xD3N;prenda\n") + "M;300;1\n");
    import(latin);
    // The columns come as size, applicant, garment, so M;300;1 is understood only if they are
    // found by name and not by position.
    EXPECT_EQ(rows, QStringList{"2|Nueva|"}) << sink.messages.join(u'\n').toStdString();

    // Names it does not know: the user chooses the columns.
    import(file(QStringLiteral("otros.csv"), "a,b,c\n300,1,M\n"), [&](TFrmImportarTallas& vista) {
        // Until the columns are known there is nothing classified, and so nothing to import.
        EXPECT_FALSE(vista.btnImportar->isEnabled());
    EXPECT_TRUE(vista.Filas().isEmpty());
    // Entry 1 is the file's first column: with the row 300,1,M the applicant is at 1, the garment
    // at 2 and the size at 3.
    vista.cmbEmpleado->setCurrentIndex(1);
    vista.cmbPrenda->setCurrentIndex(2);
    vista.cmbTalla->setCurrentIndex(3);
    // Sorts the rows again with the columns just chosen, which also enables the button.
    vista.Clasificar();
    EXPECT_TRUE(vista.btnImportar->isEnabled());
    EXPECT_EQ(vista.Filas().value(0).estado, EstadoImportacion::Nueva);
    // Nothing may be written here, or the shirt of applicant 300 would no longer be new in the
    // workbook below.
    return false;
});

// A workbook: shared texts split in runs, inline texts and numbers.
const QString book = dir_.filePath(QStringLiteral("tallas.xlsx"));
// Cells with t="s" hold an index into the shared texts, so 0 and 1 are the first two headings. Row
// 2 is missing from the sheet and row 4 has no cell B4.
writeWorkbook(book, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                    "<c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>Talla"
                    "</t></is></c></row><row r=\"3\"><c r=\"A3\"><v>300</v></c><c r=\"B3\">"
                    "<v>1.0</v></c><c r=\"C3\" t=\"str\"><v>M</v></c></row><row r=\"4\">"
                    "<c r=\"A4\"><v>100</v></c><c r=\"C4\" t=\"inlineStr\"><is><t>S</t></is>"
                    "</c></row></sheetData></worksheet>");
import(book);
// Numbers come from the sheet's own row attribute, hence 3 and not 2 for the first row of data,
// and 1.0 is taken as garment 1. The gap at B4 is seen as a missing garment; S does not move into
// its place.
EXPECT_EQ(rows, (QStringList{"3|Nueva|", "4|Rechazada|Mal formada: falta la identificación, "
                                         "la prenda o la talla."}))
    << sink.messages.join(u'\n').toStdString();
}

TEST_F(ImportWindow, FilesThatAreNoSheetOfSizesAreRefusedWholeAndWriteNothing) {
    const QString before = stored();
    const QString zipOnly = dir_.filePath(QStringLiteral("otro.xlsx"));
    // The empty third argument leaves the workbook part out.
    writeWorkbook(zipOnly, "<worksheet/>", {});
    const QString formula = dir_.filePath(QStringLiteral("formula.xlsx"));
    // The formula carries a stored result, 3, and is refused all the same.
    writeWorkbook(formula,
                  sheetOf({{"Identificación", "Prenda", "Talla"}})
                      .replace("</sheetData>", "<row r=\"2\"><c r=\"A2\"><f>SUM(B1:B9)</f><v>3</v>"
                                               "</c></row></sheetData>"));
    const QString hugeCell = dir_.filePath(QStringLiteral("celda.xlsx"));
    // A hundred million equal letters compress to a small file, so this one passes the limit on
    // the file's size and has to be stopped by the size of its unpacked content.
    writeWorkbook(hugeCell,
                  sheetOf({{"Identificación", "Prenda", QString(100 * 1024 * 1024, u'x')}}));
    const QString hugeCsv = file(QStringLiteral("grande.csv"), "Identificación,Prenda,Talla\n");
    // resize() extends the file with zeros, reaching the size without building the content in
    // memory.
    QFile(hugeCsv).resize(100 * 1024 * 1024);
    // Each case pairs a file with a part of the message expected. The binary one is given its
    // length, 6, because it holds a zero byte that would otherwise end it early. A million commas
    // make far more than 256 columns, "=1+299" is refused rather than worked out to the existing
    // applicant 300, and the last path is the application's own database.
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {file(QStringLiteral("vacio.csv"), {}), "El archivo está vacío."},
        {file(QStringLiteral("blancos.csv"), "\r\n , ,\r\n"), "no tiene filas con datos"},
        {file(QStringLiteral("binario.csv"), QByteArray("ID,\0\x01\x02", 6)), "no es un texto CSV"},
        {zipOnly, "no un libro de Excel (.xlsx): le falta xl/workbook.xml"},
        {file(QStringLiteral("dañado.xlsx"), "PK\x03\x04 roto"), "no es un libro de Excel"},
        {file(QStringLiteral("columnas.csv"), QByteArray(1'000'000, ',')), "más de 256 columnas"},
        {hugeCsv, "pasa de 64 MB"},
        {hugeCell, "demasiado grande para importarlo"},
        {formula, "La fila 2 tiene una fórmula (SUM(B1:B9))"},
        {file(QStringLiteral("formula.csv"), "Identificación,Prenda,Talla\n=1+299,1,M\n"),
         "La fila 2 tiene una fórmula (=1+299)"},
        {file(QStringLiteral("celda.csv"),
              "Identificación,Prenda,Talla\n300,1," + QByteArray(2000, 'M') + "\n"),
         "más de 1000 caracteres"},
        {path_, "está abierto por la aplicación"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both are left over from the case before, since import() does not clear them. The preview
        // would accept, so a file wrongly let through would also go on to be imported.
        sink.messages.clear();
        previewed = false;
        import(c.path, [](TFrmImportarTallas&) { return true;
    });
    EXPECT_FALSE(previewed);
    // Exactly one message: a refusal is told once, with its reason.
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().contains(QString::fromUtf8(c.message)))
        << sink.messages.first().toStdString();
}
// Compared once after all the cases, so a write by any of them would show.
EXPECT_EQ(stored(), before);
}

TEST_F(ImportWindow, AChangeMadeMeanwhileRefusesTheWholeImportNamingItsRows) {
    const QString before = QStringLiteral("M");
    import(file(QStringLiteral("tallas.csv"), kRows), [&](TFrmImportarTallas&) {
        // Another user changes row 3's assignment and adds row 12's after the preview read them.
        sql(QStringLiteral("UPDATE RL_EMTAL SET COD_TALL = 'S' WHERE COD_EMPR = 1 AND "
                           "COD_EMPL = 100 AND COD_PREN = 1"));
    // The handler runs after the preview has classified the rows and before the import is
    // accepted, which is the moment at which others can still interfere. Row 12 was new and now
    // exists.
    sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('luis', '2026-12-02 08:00:00.000', 'A', "
                       "1, 300, 2, '32', NULL)"));
    return true;
});
ASSERT_EQ(sink.messages.size(), 1);
EXPECT_TRUE(sink.messages.first().startsWith(QStringLiteral("No se importó ninguna talla.")));
// Both rows in conflict are named, not just the first one met.
EXPECT_TRUE(sink.messages.first().contains(QStringLiteral("fila 3, fila 12")))
    << sink.messages.first().toStdString();
EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPL = 300 AND "
                                "COD_PREN = 1"))
              .toInt(),
          0); // row 2, new and free of conflict, is not kept either
}

TEST_F(ImportWindow, ALargeImportIsOneTransaction) {
    QByteArray rowsOfFile = "Identificación,Prenda,Talla\n";
    // Adds applicants 1000 to 5999, 5,000 of them; without them the rows of the file would be
    // refused as unknown.
    sql(QStringLiteral("WITH RECURSIVE N(X) AS (SELECT 1000 UNION ALL SELECT X + 1 FROM N WHERE "
                       "X < 5999) INSERT INTO RL_EMPLE SELECT 1, X, 'P', 'Q' FROM N"));
    for (int code = 1000; code < 6000; ++code)
        rowsOfFile += QByteArray::number(code) + ",1,M\n" + QByteArray::number(code) + ",2,32\n";
    const QString path = file(QStringLiteral("grande.csv"), rowsOfFile);
    // The last applicant's shirt is taken by someone else meanwhile: none of 10,000 rows is kept.
    import(path, [&](TFrmImportarTallas& vista) {
        // Two rows for each of 5,000 applicants, all counted as new while the preview is open.
        EXPECT_EQ(vista.Cuentas().value(0), 10'000);
    sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('luis', NULL, 'A', 1, 5999, 1, 'S', "
                       "NULL)"));
    return true;
});
EXPECT_TRUE(sink.messages.value(0).contains(QStringLiteral("fila 10000.")))
    << sink.messages.value(0).toStdString();
// The one record left is luis's own.
EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPL >= 1000")).toInt(),
          1);
// With the obstacle gone the same file is previewed afresh and goes in whole, which shows that the
// failed attempt left nothing behind to collide with.
sql(QStringLiteral("DELETE FROM RL_EMTAL WHERE COD_EMPL = 5999"));
sink.messages.clear();
    import(path, [](TFrmImportarTallas&) { return true;
    });
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPL >= 1000")).toInt(),
        10'000);
    }

    // Cancelar while the server saves the rows: none of them is kept, and the window says so.
    TEST_F(ImportWindow, CancelarWhileSavingKeepsNothing) {
        QByteArray rowsOfFile = "Identificación,Prenda,Talla\n";
        sql(QStringLiteral(
            "WITH RECURSIVE N(X) AS (SELECT 1000 UNION ALL SELECT X + 1 FROM N WHERE "
            "X < 5999) INSERT INTO RL_EMPLE SELECT 1, X, 'P', 'Q' FROM N"));
        for (int code = 1000; code < 6000; ++code)
            rowsOfFile +=
                QByteArray::number(code) + ",1,M\n" + QByteArray::number(code) + ",2,32\n";
        const QString path = file(QStringLiteral("grande.csv"), rowsOfFile);
        const QString before = stored();
        const int histories = history();
        // Another program holds the database until the user has pressed Cancelar, which the window
        // offers while the server waits for it.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &other), SQLITE_OK);
        // Closes the connection on every way out, including an ASSERT that leaves the test early.
        const auto closing = qScopeGuard([other] { sqlite3_close(other); });
        bool pressed = false;
        QTimer user;
        // Looks every 5 ms for the saving dialog. The timer can fire only while events are
        // handled, so the import must keep handling them as it waits for the server.
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            // Null until the window has opened that dialog; the timer then simply tries again.
            auto* saving =
                FrmRlEmtal->findChild<QProgressDialog*>(QStringLiteral("dlgGuardandoTallas"));
            auto* cancel = saving ? saving->findChild<QPushButton*>() : nullptr;
            if (!cancel || cancel->text() != QLatin1String("Cancelar"))
                return;
            // The order matters: the click comes first and the lock is released after it. The
            // other way round, the save could finish before the cancellation reached it. Stopping
            // the timer prevents a second click.
            pressed = true;
            cancel->click();
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            user.stop();
        });
    import(path, [&](TFrmImportarTallas&) {
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing any data. It is done
        // from the preview, after the rows were read, so that the saving is what has to wait.
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    user.start();
    return true;
    });
    // Without this the test could not tell a cancelled import from one that failed by itself.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(sink.messages,
              QStringList{
                  QStringLiteral("Se canceló la importación; no se guardó ninguna talla.")});
    // The table and the history are both as before, so neither records nor traces of the cancelled
    // import remain.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(history(), histories);
    }

    } // namespace
