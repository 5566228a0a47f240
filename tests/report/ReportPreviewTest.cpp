// The report on the screen and the printer: painting, printing and the printer set-up.
#include "ReportFixture.h"

#include "host/widgets/report/PreviewForm.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/ReportPainter.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

using namespace host;

namespace {

// The tests share one ReportPrinter(). The output file set on it would survive into the next test,
// so TearDown() resets it.
class Screen : public ReportFixture {
protected:
    void TearDown() override { ReportPrinter().setOutputFileName(QString()); }

    // Accepts the print dialog with the report printer writing to a PDF file.
    std::function<int(QDialog&)> printTo(const QString& file, int from = 0, int to = 0) {
        // The arguments are captured by value because the function is stored in sink.onModal and
        // runs after printTo() has returned. A from of 0 selects all pages, while printTo(second,
        // 2, 2) selects page 2 alone.
        return [file, from, to](QDialog& dialog) {
            QPrinter* printer = dynamic_cast<QPrintDialog&>(dialog).printer();
            EXPECT_EQ(printer, &ReportPrinter());
            printer->setOutputFileName(file);
            printer->setPrintRange(from ? QPrinter::PageRange : QPrinter::AllPages);
            printer->setFromTo(from, to);
            return int(QDialog::Accepted);
        };
    }
};

TEST_F(Screen, PagesPaintTheirFillsFramesTextAndLogo) {
    addNumberedApplicants(1);
    const TfrxPreparedReport& prepared = prepare();

    QImage image(2200, 2794, QImage::Format_RGB32); // ten pixels to the millimetre
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Page coordinates are hundredths of a millimetre: a width of 22000 scaled by 0.1 fills
        // the 2200 pixels of the image.
        painter.scale(0.1, 0.1);
        PaintReportPage(painter, prepared.pages[0]);
    }
    // Takes page coordinates and divides them by ten to find the pixel, matching the painter's
    // scale: (19200, 3750) reads pixel (1920, 375).
    const auto at = [&](int x, int y) { return image.pixelColor(x / 10, y / 10); };
    EXPECT_EQ(at(1000 + 18000 + 200, 3500 + 250), QColor(151, 189, 253)); // "Talla" header cell
    EXPECT_EQ(at(1000 + 2000, 1000 + 1250), QColor(0, 82, 155));          // the logo
    EXPECT_EQ(at(1000 + 18000 + 200, 3500 + 750), QColor(Qt::white));     // inside a row cell
    EXPECT_LT(at(1000 + 18000, 3500 + 750).lightness(), 128);             // its left frame
    int inked = 0;                                                        // the company name
    // Walks one pixel row through the company name, 390 samples from x = 5100 to 8990. Glyph
    // shapes and smoothing vary with the font, so it asks only for more than 20 dark pixels.
    for (int x = 5100; x < 9000; x += 10)
        inked += at(x, 1000 + 300 + 250).lightness() < 128;
    EXPECT_GT(inked, 20);
}

TEST_F(Screen, PrintingGoesThroughThePrintDialogOnTheReportsPaper) {
    addNumberedApplicants(60);
    // With no onModal set the sink rejects the print dialog, so Print() reports false.
    EXPECT_FALSE(report.Print());
    EXPECT_EQ(sink.dialogs, QStringList{"QPrintDialog"});

    const QString all = path("todo.pdf");
    sink.onModal = printTo(all);
    EXPECT_TRUE(report.Print());
    const QByteArray printed = contentsOf(all);
    EXPECT_EQ(pdfPageCount(printed), 2);
    EXPECT_NEAR(pdfPageSize(printed).width(), 220 / 25.4 * 72, 0.5);
    EXPECT_NEAR(pdfPageSize(printed).height(), 279.4 / 25.4 * 72, 0.5);

    const QString second = path("segunda.pdf");
    sink.onModal = printTo(second, 2, 2);
    // Prints from the pages left by Print() above; the range 2 to 2 reduces the two pages to one.
    EXPECT_TRUE(report.PrintPrepared());
    EXPECT_EQ(pdfPageCount(contentsOf(second)), 1);
}

TEST_F(Screen, ThePrinterSetUpChangesNothingInTheReport) {
    addNumberedApplicants(3);
    const QStringList before = signature(prepare());

    TPrinterSetupDialog setup;
    EXPECT_FALSE(setup.Execute());
    sink.onModal = [](QDialog& dialog) {
        QPrinter* printer = dynamic_cast<QPrintDialog&>(dialog).printer();
        // A4 landscape differs from the report's paper in both size and orientation, so a layout
        // that followed the printer would change the signature.
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(setup.Execute());
    EXPECT_EQ(sink.dialogs, (QStringList{"QPrintDialog", "QPrintDialog"}));
    EXPECT_EQ(signature(prepare()), before);
}

TEST_F(Screen, ThePrinterChosenInTheSetUpPrintsTheNextReportsWithAndWithoutPreview) {
    addNumberedApplicants(60);
    const QString chosen = path("elegida.pdf");
    TPrinterSetupDialog setup;
    sink.onModal = [&](QDialog& dialog) {
        auto& print = dynamic_cast<QPrintDialog&>(dialog);
        EXPECT_EQ(print.windowTitle(), "Configurar impresora");
        EXPECT_FALSE(print.testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_FALSE(print.testOption(QAbstractPrintDialog::PrintShowPageSize));
        EXPECT_EQ(print.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text(),
                  "Aceptar");
        // The printer the user picks; a file stands for it here.
        print.printer()->setOutputFileName(chosen);
        // Deliberately not the report's paper: the sizes checked below show that printing puts the
        // report's own paper back while keeping the chosen printer.
        print.printer()->setPageSize(QPageSize(QPageSize::A4));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(setup.Execute());

    // The print dialog opens on the chosen printer; the user just accepts it.
    QStringList printers;
    // Serves both kinds of dialog. In a preview it triggers the print action, which opens the
    // print dialog through this same handler before the preview is closed; in a print dialog it
    // notes the output file already set and accepts.
    const auto acceptPrint = [&](QDialog& dialog) {
        if (auto* preview = dynamic_cast<TfrxPreviewForm*>(&dialog)) {
            preview->actImprimir->trigger();
            return int(QDialog::Rejected);
        }
        printers << dynamic_cast<QPrintDialog&>(dialog).printer()->outputFileName();
        return int(QDialog::Accepted);
    };
    sink.onModal = acceptPrint;
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        // Both rounds write to the same file, so the first PDF must go or it could pass for the
        // second.
        QFile::remove(chosen);
        if (preview)
            report.ShowReport();
        else
            EXPECT_TRUE(report.Print());
        const QByteArray printed = contentsOf(chosen);
        EXPECT_EQ(pdfPageCount(printed), 2);
        EXPECT_NEAR(pdfPageSize(printed).width(), 220 / 25.4 * 72, 0.5);
        EXPECT_NEAR(pdfPageSize(printed).height(), 279.4 / 25.4 * 72, 0.5);
    }
    // One print dialog in each round, and both opened on the printer chosen in the set-up.
    EXPECT_EQ(printers, (QStringList{chosen, chosen}));
}

} // namespace
