// The report on the screen and the printer: painting, the preview, printing and printer set-up.
#include "ReportFixture.h"

#include "host/widgets/report/DocxExport.h"
#include "host/widgets/report/PreviewForm.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/ReportPainter.h"
#include "host/widgets/report/XlsxExport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

using namespace host;

namespace {

// What a layout shows, leaving out the clock.
QStringList signature(const TfrxPreparedReport& prepared) {
    QStringList result;
    for (const TfrxPreparedPage& page : prepared.pages)
        for (const TfrxDisplayItem& item : page.items)
            if (!item.object.startsWith("SysMemo2") && !item.object.startsWith("SysMemo3"))
                result << QStringLiteral("%1 %2,%3 %4x%5 %6")
                              .arg(item.object)
                              .arg(item.rect.x())
                              .arg(item.rect.y())
                              .arg(item.rect.width())
                              .arg(item.rect.height())
                              .arg(item.text() ? item.text()->text : QString());
    return result;
}

class Screen : public ReportFixture {
protected:
    void SetUp() override {
        report.AddExport(&pdf);
        report.AddExport(&xlsx);
        report.AddExport(&docx);
        for (TfrxCustomExport* filter :
             {static_cast<TfrxCustomExport*>(&pdf), static_cast<TfrxCustomExport*>(&xlsx),
              static_cast<TfrxCustomExport*>(&docx)})
            filter->OverwritePrompt = false;
    }
    void TearDown() override { ReportPrinter().setOutputFileName(QString()); }

    // Accepts the print dialog with the report printer writing to a PDF file.
    std::function<int(QDialog&)> printTo(const QString& file, int from = 0, int to = 0) {
        return [file, from, to](QDialog& dialog) {
            QPrinter* printer = dynamic_cast<QPrintDialog&>(dialog).printer();
            EXPECT_EQ(printer, &ReportPrinter());
            printer->setOutputFileName(file);
            printer->setPrintRange(from ? QPrinter::PageRange : QPrinter::AllPages);
            printer->setFromTo(from, to);
            return int(QDialog::Accepted);
        };
    }

    TfrxPDFExport pdf;
    TfrxXLSXExport xlsx;
    TfrxDOCXExport docx;
};

TEST_F(Screen, PagesPaintTheirFillsFramesTextAndLogo) {
    addNumberedApplicants(1);
    const TfrxPreparedReport& prepared = prepare();

    QImage image(2200, 2794, QImage::Format_RGB32); // ten pixels to the millimetre
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(0.1, 0.1);
        PaintReportPage(painter, prepared.pages[0]);
    }
    const auto at = [&](int x, int y) { return image.pixelColor(x / 10, y / 10); };
    EXPECT_EQ(at(1000 + 18000 + 200, 3500 + 250), QColor(151, 189, 253)); // "Talla" header cell
    EXPECT_EQ(at(1000 + 2000, 1000 + 1250), QColor(0, 82, 155));          // the logo
    EXPECT_EQ(at(1000 + 18000 + 200, 3500 + 750), QColor(Qt::white));     // inside a row cell
    EXPECT_LT(at(1000 + 18000, 3500 + 750).lightness(), 128);             // its left frame
    int inked = 0;                                                        // the company name
    for (int x = 5100; x < 9000; x += 10)
        inked += at(x, 1000 + 300 + 250).lightness() < 128;
    EXPECT_GT(inked, 20);
}

TEST_F(Screen, ThePreviewShowsFreshPagesWithNavigationSearchAndExports) {
    addNumberedApplicants(60);
    const QString exported = path("vista.pdf");
    int previews = 0;
    sink.onModal = [&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            files->selectFile(exported);
            return int(QDialog::Accepted);
        }
        auto& preview = dynamic_cast<TfrxPreviewForm&>(dialog);
        ++previews;
        if (previews == 2) {
            EXPECT_EQ(preview.PageCount(), 1);
            return int(QDialog::Rejected);
        }
        EXPECT_EQ(preview.PageCount(), 2);
        EXPECT_EQ(preview.CurrentPage(), 0);
        EXPECT_EQ(preview.Zoom(), 1.0);
        EXPECT_FALSE(preview.actAnterior->isEnabled());
        QStringList exports;
        for (QAction* action : preview.actExportar)
            exports << action->objectName();
        EXPECT_EQ(exports, (QStringList{"actExportarpdf", "actExportarxlsx", "actExportardocx"}));

        preview.actSiguiente->trigger();
        EXPECT_EQ(preview.CurrentPage(), 1);
        EXPECT_FALSE(preview.actSiguiente->isEnabled());
        preview.actPrimera->trigger();
        EXPECT_EQ(preview.CurrentPage(), 0);
        preview.actAcercar->trigger();
        EXPECT_EQ(preview.Zoom(), 1.5);
        preview.actAlejar->trigger();
        preview.actAlejar->trigger();
        EXPECT_EQ(preview.Zoom(), 0.75);

        EXPECT_TRUE(preview.Find("número de registros"));
        EXPECT_EQ(preview.CurrentPage(), 1);
        EXPECT_TRUE(preview.Find("Postulante 1"));
        EXPECT_EQ(preview.CurrentPage(), 0);
        EXPECT_FALSE(preview.Find("Postulante 99"));

        preview.actExportar[0]->trigger();
        return int(QDialog::Rejected);
    };
    report.ShowReport();
    EXPECT_EQ(pdfPageCount(contentsOf(exported)), 2);

    tallas.First();
    while (!tallas.IsEmpty())
        tallas.Delete();
    report.ShowReport();
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(sink.dialogs,
              (QStringList{"host::TfrxPreviewForm", "QFileDialog", "host::TfrxPreviewForm"}));
}

TEST_F(Screen, PrintingGoesThroughThePrintDialogOnTheReportsPaper) {
    addNumberedApplicants(60);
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
    EXPECT_TRUE(report.PrintPrepared());
    EXPECT_EQ(pdfPageCount(contentsOf(second)), 1);
}

TEST_F(Screen, ThePrinterSetUpChangesNothingInTheReport) {
    addNumberedApplicants(3);
    const QStringList before = signature(prepare());

    TPrinterSetupDialog setup;
    EXPECT_FALSE(setup.Execute());
    sink.onModal = [](QDialog& dialog) {
        QPrinter* printer = dynamic_cast<QPageSetupDialog&>(dialog).printer();
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(setup.Execute());
    EXPECT_EQ(sink.dialogs, (QStringList{"QPageSetupDialog", "QPageSetupDialog"}));
    EXPECT_EQ(signature(prepare()), before);

    const QString file = path("tras-ajuste.pdf");
    sink.onModal = printTo(file);
    EXPECT_TRUE(report.Print());
    EXPECT_NEAR(pdfPageSize(contentsOf(file)).width(), 220 / 25.4 * 72, 0.5);
}

} // namespace
