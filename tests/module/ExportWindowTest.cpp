// Exporting the list as the grid shows it, from the Archivo menu: its rows, columns, order and
// search, in one CSV or XLSX file that appears only once complete.
#include "ModalSink.h"
#include "ModuleFixture.h"
#include "ZipEntries.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Exceptions.h"
#include "host/widgets/data/GridExport.h"
#include "host/widgets/data/QuendalDBgrid.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportExport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

using host::GridExportFormat;

namespace {

// Exports run through the window's own menu commands, with the save dialog answered by the sink's
// handler, and the files are then read back byte by byte or as zip entries. The fixture prepares
// the grid so that order, search, quoting and accents all leave a trace in the output: three of
// the rows remain, in descending order. One test skips the menu and calls the writer directly,
// because it has to interrupt it midway. The sink keeps the messages shown, and the handler must
// be in place before a command is triggered.
class ExportWindow : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // The names hold double quotes and a comma, which force quoting in CSV, and accents, which
        // show whether the encoding is right.
        sql(QStringLiteral("INSERT INTO RL_EMPLE VALUES (1, 400, 'JOSÉ \"PEPE\"', 'MUÑOZ, JR')"));
        sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', "
                           "1, 400, 3, NULL, NULL)"));
        // The rows went in through SQL, behind the dataset, so it must read again before the grid
        // can show them.
        DtmRlEmtal->QryRlEmtal->Refresh();
        // With the search below this leaves 400 with garment 3, then 100 with garments 1 and 2.
        grid()->Sort(0, Qt::DescendingOrder);
        grid()->Search(QStringLiteral("e")); // all but LUIS ROJAS, CAMISA
        ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
    }
    host::TQuendalDBgrid* grid() const { return FrmRlEmtal->DBGFrm; }
    QString file(const QString& name) const { return out.filePath(name); }
    // Chooses `name` in the save dialog of the menu's command.
    void exportThroughTheMenu(const char* action, const QString& name) {
        sink.onModal = [&](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(file(name));
            return int(QDialog::Accepted);
        };
        // The export runs within trigger(), with the handler above answering its dialog, so
        // callers can open the file as soon as this returns.
        FrmRlEmtal->findChild<QAction*>(QString::fromLatin1(action))->trigger();
    }

    // A folder of its own, so the last test can require it to be empty. dir_ belongs to the base
    // class and is already built when this initialiser uses it.
    QDir out{dir_.filePath(QStringLiteral("exportes"))};
    ModalSink sink;
};

TEST_F(ExportWindow, CsvHoldsTheRowsShownInTheirOrderQuotedAsRfc4180Asks) {
    exportThroughTheMenu("actExportarCsv", QStringLiteral("lista.csv"));
    QFile csv(file(QStringLiteral("lista.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The UTF-8 byte order mark, three bytes, cut off before the header is compared.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // The last line ends in CRLF too, so split() gives an empty string at the end. A value with
    // quotes or a comma is quoted whole and its inner quotes doubled: "PEPE" becomes ""PEPE"".
    EXPECT_EQ(lines, (QStringList{
                         "Identificación,Nombres,Prenda,Nombre Prenda",
                         "400,\"JOSÉ \"\"PEPE\"\" MUÑOZ, JR\",3,BOTAS",
                         "100,ANA MARIA PEREZ GOMEZ,1,CAMISA",
                         "100,ANA MARIA PEREZ GOMEZ,2,PANTALON",
                         "",
                     }));
    EXPECT_EQ(sink.messages.value(0), QStringLiteral("La lista se exportó al archivo:\n%1")
                                          .arg(QDir::toNativeSeparators(csv.fileName())));
}

// Where the decimal mark is a comma, the list's CSV is separated by semicolons, which such a
// spreadsheet reads into columns; the dialog offers commas as well.
TEST_F(ExportWindow, CsvTakesTheLocalesSeparatorAndOffersTheOther) {
    // A default-built QLocale copies the current default. The guard puts it back even when an
    // ASSERT leaves the test early, so later tests do not run with Colombia's separator.
    const QLocale before;
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(host::LocaleCsvSeparator(), QChar(u','));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
    EXPECT_EQ(host::LocaleCsvSeparator(), QChar(u';'));
    const QString semicolons = QStringLiteral("Valores separados por punto y coma (*.csv)");
    const QString commas = QStringLiteral("Valores separados por comas (*.csv)");
    // An empty filter leaves the dialog's own preselection, which must mean semicolons under the
    // Colombian locale; the second case picks commas. The name stays quoted with semicolons as
    // well, because of its double quotes.
    const struct {
        QString filter;
        QString line;
    } choices[] = {{QString(), QStringLiteral("400;\"JOSÉ \"\"PEPE\"\" MUÑOZ, JR\";3;BOTAS")},
                   {commas, QStringLiteral("400,\"JOSÉ \"\"PEPE\"\" MUÑOZ, JR\",3,BOTAS")}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.filter.toStdString());
        QStringList offered;
        sink.onModal = [&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            offered = files.nameFilters();
            if (!choice.filter.isEmpty())
                files.selectNameFilter(choice.filter);
            files.selectFile(file(QStringLiteral("lista.csv")));
            return int(QDialog::Accepted);
        };
        FrmRlEmtal->findChild<QAction*>(QStringLiteral("actExportarCsv"))->trigger();
        EXPECT_EQ(offered, (QStringList{semicolons, commas}));
        // Both rounds write the same name, so the second one also shows that an existing file is
        // replaced.
        QFile csv(file(QStringLiteral("lista.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n")).value(1),
                  choice.line);
    }
}

// The list's exports and the report's suggest one folder: the one the user last exported to.
TEST_F(ExportWindow, EveryExportSuggestsTheFolderLastExportedTo) {
    exportThroughTheMenu("actExportarCsv", QStringLiteral("lista.csv"));
    QString suggested;
    sink.onModal = [&](QDialog& dialog) {
        suggested = dynamic_cast<QFileDialog&>(dialog).directory().absolutePath();
        return int(QDialog::Rejected);
    };
    FrmRlEmtal->findChild<QAction*>(QStringLiteral("actExportarXlsx"))->trigger();
    EXPECT_EQ(suggested, out.absolutePath());
    // Emptied so that the last check cannot pass on the folder noted from the previous dialog.
    suggested.clear();
    DtmRlEmtal->frxReport1->PrepareReport();
    // The pages must be prepared first, as they are what is exported. Execute answers false
    // because the handler cancels the dialog.
    EXPECT_FALSE(
        DtmRlEmtal->frxPDFExport1->Execute(DtmRlEmtal->frxReport1->PreparedPages(), FrmRlEmtal));
    EXPECT_EQ(suggested, out.absolutePath());
}

TEST_F(ExportWindow, XlsxHoldsTheSameRowsWithNumbersAsNumbers) {
    exportThroughTheMenu("actExportarXlsx", QStringLiteral("lista.xlsx"));
    const QString sheet = QString::fromUtf8(
        readZip(file(QStringLiteral("lista.xlsx"))).value("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty());
    // The header and the three rows that the search left.
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), 4);
    // A number stands in a v element as 400, not as text.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>400</v>"))) << sheet.toStdString();
    // Double quotes need no escaping in XML text, so the name is searched for as it is. That the
    // first ANA MARIA comes after it proves the descending order.
    const qsizetype jose = sheet.indexOf(QStringLiteral("JOSÉ \"PEPE\" MUÑOZ, JR"));
    EXPECT_GT(jose, 0) << sheet.toStdString();
    EXPECT_GT(sheet.indexOf(QStringLiteral("ANA MARIA PEREZ GOMEZ")), jose);
    EXPECT_FALSE(sheet.contains(QStringLiteral("LUIS ROJAS")));
}

TEST_F(ExportWindow, ACancelledOrRefusedExportLeavesNoFile) {
    for (const GridExportFormat format : {GridExportFormat::Csv, GridExportFormat::Xlsx}) {
        // Throwing from the progress callback when it reports 2 plays a user who cancels midway,
        // for both formats.
        EXPECT_THROW(host::WriteGridFile(*grid(), format, file(QStringLiteral("lista")),
                                         [](int done, int) {
                                             if (done == 2)
                                                 throw host::EAbort();
                                         }),
                     host::EAbort);
    }
    // An edit in progress makes the export refuse, this time with no progress callback given.
    DtmRlEmtal->QryRlEmtal->Edit();
    EXPECT_THROW(
        host::WriteGridFile(*grid(), GridExportFormat::Csv, file(QStringLiteral("lista")), {}),
        host::Exception);
    // Hidden entries count too, so a temporary file left behind would fail this check.
    EXPECT_EQ(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
