// The preview window and its commands, on the offscreen platform.
#include "ReportFixture.h"

#include "host/widgets/report/DocxExport.h"
#include "host/widgets/report/PreviewForm.h"
#include "host/widgets/report/PreviewPages.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/XlsxExport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

using namespace host;

namespace {

// Drives the preview window through its public actions and widgets and checks what they show, open
// and write. Two tests go through ShowReport, where the sink's onModal callback receives the
// preview and acts as the user before returning a dialog result. The others prepare the report
// first and build the form over it themselves, so the sink only sees the file dialogs and messages
// the form raises. The exports are registered on the report before each test, and the data comes
// from the fixture's in-memory applicants, whose number decides how many pages there are.
class Preview : public ReportFixture {
protected:
    void SetUp() override {
        // The order here is the order the export actions are expected in: PDF at index 0, XLSX at
        // 1, DOCX at 2. The casts give the braced list a single element type, which it cannot
        // deduce from three different classes.
        for (TfrxCustomExport* filter :
             {static_cast<TfrxCustomExport*>(&pdf), static_cast<TfrxCustomExport*>(&xlsx),
              static_cast<TfrxCustomExport*>(&docx)}) {
            filter->OverwritePrompt = false;
            report.AddExport(filter);
        }
    }

    // Lets the preview's background preparation run to the end, as the event loop would.
    void prepareRest() {
        // The bound turns a preparation that never finishes into a test failure instead of a hang.
        for (int turns = 0; !report.PreparingFinished() && turns < 100000; ++turns)
            QCoreApplication::processEvents();
        // A failed ASSERT only leaves this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(report.PreparingFinished());
    }

    // Answers the save and open dialogs with a file, remembering the one they offered.
    std::function<int(QDialog&)> chooseFile(const QString& file, QString* offered = nullptr) {
        // The file name is captured by value, so the callback can outlive the argument. The string
        // behind `offered` is written when the dialog comes up and has to live until then.
        return [file, offered](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            // Read before selectFile, which replaces the selection the dialog was opened with.
            if (offered)
                *offered = files.selectedFiles().value(0);
            files.selectFile(file);
            return int(QDialog::Accepted);
        };
    }

    TfrxPDFExport pdf;
    TfrxXLSXExport xlsx;
    TfrxDOCXExport docx;
};

TEST_F(Preview, TheFirstPageShowsAtOnceAndTheRestIsPreparedWhileTheUserLooks) {
    addNumberedApplicants(500);
    // A complete run first, to know how many pages the previews should reach.
    const int pages = int(prepare().pages.size());
    ASSERT_GT(pages, 10);
    // A row away from both ends, so that a cursor left where the report finished, or sent back to
    // the first record, would be noticed below.
    tallas.SetRecNo(7);
    int previews = 0;
    // The checks in this callback are EXPECTs because it returns an int, and a failing ASSERT
    // returns without a value.
    sink.onModal = [&](QDialog& dialog) {
        auto& preview = dynamic_cast<TfrxPreviewForm&>(dialog);
        ++previews;
        // Holds in the second run too: a new ShowReport starts again from one page although the
        // first run had prepared them all.
        EXPECT_EQ(preview.PageCount(), 1);
        EXPECT_FALSE(report.PreparingFinished());
        EXPECT_FALSE(preview.actSiguiente->isEnabled());
        // The interrupted run has to be the last one, since the final check on Prepared() looks at
        // the state it leaves.
        if (previews == 2)
            return int(QDialog::Rejected); // closed before the rest was ready
        prepareRest();
        EXPECT_EQ(preview.PageCount(), pages);
        EXPECT_TRUE(preview.actSiguiente->isEnabled());
        EXPECT_EQ(preview.edtPagina->maximum(), pages);
        return int(QDialog::Rejected);
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        report.ShowReport();
        // Checked after the full run and after the interrupted one: both must put the cursor back
        // and enable the controls again.
        EXPECT_EQ(tallas.RecNo(), 7);
        EXPECT_FALSE(tallas.ControlsDisabled());
    }
    EXPECT_EQ(previews, 2);
    EXPECT_FALSE(report.Prepared()); // what was left unfinished is not kept
}

TEST_F(Preview, ThePagesCanBeBrowsedZoomedSearchedAndExported) {
    addNumberedApplicants(60);
    const QString exported = path("vista.pdf");
    int previews = 0;
    sink.onModal = [&](QDialog& dialog) {
        // Exporting from inside the preview raises a file dialog while this callback is still
        // running, so it is entered a second time and has to tell the two dialogs apart.
        if (auto* files = qobject_cast<QFileDialog*>(&dialog))
            return chooseFile(exported)(*files);
        auto& preview = dynamic_cast<TfrxPreviewForm&>(dialog);
        ++previews;
        // The second preview is the one over the emptied dataset, which still gives one page.
        if (previews == 2) {
            prepareRest();
            EXPECT_EQ(preview.PageCount(), 1);
            return int(QDialog::Rejected);
        }
        prepareRest();
        EXPECT_EQ(preview.PageCount(), 2);
        EXPECT_EQ(preview.CurrentPage(), 0);
        EXPECT_EQ(preview.Zoom(), 1.0);
        EXPECT_FALSE(preview.actAnterior->isEnabled());
        QStringList exports;
        // Joins the two lists, so the names come out as all the exports followed by all the quick
        // exports.
        for (QAction* action : preview.actExportar + preview.actExportacionRapida)
            exports << action->objectName();
        EXPECT_EQ(exports, (QStringList{"actExportarpdf", "actExportarxlsx", "actExportardocx",
                                        "actExportacionRapidapdf", "actExportacionRapidaxlsx",
                                        "actExportacionRapidadocx"}));

        preview.actSiguiente->trigger();
        EXPECT_EQ(preview.CurrentPage(), 1);
        EXPECT_FALSE(preview.actSiguiente->isEnabled());
        preview.actPrimera->trigger();
        EXPECT_EQ(preview.CurrentPage(), 0);
        // The page box counts from 1 and CurrentPage from 0, so 2 means index 1.
        preview.edtPagina->setValue(2);
        EXPECT_EQ(preview.CurrentPage(), 1);
        preview.actPrimera->trigger();
        preview.actAcercar->trigger();
        EXPECT_EQ(preview.Zoom(), 1.5);
        preview.actAlejar->trigger();
        preview.actAlejar->trigger();
        // One step up from 1.0 gave 1.5; two steps down go past the starting zoom to 0.75.
        EXPECT_EQ(preview.Zoom(), 0.75);

        EXPECT_TRUE(preview.Find("número de registros"));
        EXPECT_EQ(preview.CurrentPage(), 1);
        // The search starts with the second page current and the match is on the first, so it must
        // not stop at the end of the report.
        EXPECT_TRUE(preview.Find("Postulante 1"));
        EXPECT_EQ(preview.CurrentPage(), 0);
        // Only 60 applicants exist, so nothing can match.
        EXPECT_FALSE(preview.Find("Postulante 99"));
        preview.edtBuscar->setText("Postulante 59");
        preview.actBuscar->trigger();
        EXPECT_EQ(preview.CurrentPage(), 1);

        // Must come before the quick export, which takes its folder from this one.
        preview.actExportar[0]->trigger();
        preview.actExportacionRapida[1]->trigger();
        return int(QDialog::Rejected);
    };
    report.ShowReport();
    EXPECT_EQ(pdfPageCount(contentsOf(exported)), 2);
    // The quick export goes where the user last exported to.
    EXPECT_FALSE(readZip(path("Tallas de Postulantes.xlsx")).isEmpty());
    EXPECT_EQ(sink.messages.size(), 2); // the two exports confirmed

    tallas.First();
    // Deletes from the first record until none is left, for a report without data.
    while (!tallas.IsEmpty())
        tallas.Delete();
    report.ShowReport();
    EXPECT_EQ(previews, 2);
    // A single QFileDialog for two exports: the quick one asked nothing.
    EXPECT_EQ(sink.dialogs,
              (QStringList{"host::TfrxPreviewForm", "QFileDialog", "host::TfrxPreviewForm"}));
}

TEST_F(Preview, EveryCommandIsInSightAtTheDefaultSize) {
    addNumberedApplicants(60);
    report.PrepareReport();
    TfrxPreviewForm preview(report);
    preview.show();
    // Lets the pending show and layout events run, so the geometry read below is the final one.
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.size(), QSize(960, 720));

    QStringList shown;
    for (QToolBar* bar : {preview.barReporte, preview.barPaginas}) {
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(preview.rect().contains(bar->geometry()));
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            // For a plain action this is the tool button the bar made; for a widget placed in the
            // bar it is that widget, whose own name is used when the action has none, as with
            // edtPagina.
            QWidget* widget = bar->widgetForAction(action);
            ASSERT_NE(widget, nullptr);
            const QString name =
                action->objectName().isEmpty() ? widget->objectName() : action->objectName();
            EXPECT_TRUE(widget->isVisible()) << name.toStdString();
            EXPECT_TRUE(bar->rect().contains(widget->geometry())) << name.toStdString();
            if (auto* button = qobject_cast<QToolButton*>(widget)) {
                EXPECT_FALSE(button->icon().isNull()) << name.toStdString();
            }
            shown << name;
        }
        // Qt's own name for the button a toolbar shows when its contents do not fit.
        if (auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button")) {
            EXPECT_FALSE(more->isVisible()) << bar->objectName().toStdString();
        }
    }
    // Print, printer set-up, open, save, export, quick export, outline, tools, close; the page
    // navigator, zoom and find.
    EXPECT_EQ(shown,
              (QStringList{"actImprimir", "actConfigurar", "actAbrir", "actGuardar", "btnExportar",
                           "btnExportacionRapida", "actEsquema", "btnHerramientas", "actCerrar",
                           "actPrimera", "actAnterior", "edtPagina", "actSiguiente", "actUltima",
                           "actAlejar", "cmbZoom", "actAcercar", "edtBuscar", "actBuscar"}));
    EXPECT_EQ(preview.btnHerramientas->menu()->actions(),
              (QList<QAction*>{preview.actAjustarAncho, preview.actPaginaCompleta,
                               preview.actMiniaturas, preview.actPantallaCompleta}));
    // The menus hold the very same action objects, so triggering one in a test is the same as
    // choosing it in the menu.
    EXPECT_EQ(preview.btnExportar->menu()->actions(), preview.actExportar);
    EXPECT_EQ(preview.btnExportacionRapida->menu()->actions(), preview.actExportacionRapida);
}

TEST_F(Preview, TheOutlineAndThumbnailsListThePagesAndTheToolsFitAndFillTheScreen) {
    addNumberedApplicants(100);
    report.PrepareReport();
    TfrxPreviewForm preview(report);
    preview.show();
    QCoreApplication::processEvents();

    EXPECT_FALSE(preview.lstEsquema->isVisible());
    preview.actEsquema->trigger();
    EXPECT_TRUE(preview.lstEsquema->isVisible());
    QAbstractItemModel* outline = preview.lstEsquema->model();
    ASSERT_EQ(outline->rowCount(), 3);
    // Each entry describes the first applicant of its page. The second page begins at 1046, so the
    // first one holds 45 applicants, 1001 to 1045.
    EXPECT_EQ(outline->index(0, 0).data().toString(), "Página 1: 1001 · Postulante 1 · CAMISA · M");
    EXPECT_EQ(outline->index(1, 0).data().toString(),
              "Página 2: 1046 · Postulante 46 · CAMISA · M");
    // Each entry has the room its whole text takes in the list's width, also a narrow one.
    auto* body = qobject_cast<QSplitter*>(preview.lstEsquema->parentWidget()->parentWidget());
    ASSERT_NE(body, nullptr);
    // Narrow enough to make long entries wrap; the events that follow let the list lay itself out
    // again before it is measured.
    body->setSizes({150, 800});
    QCoreApplication::processEvents();
    const QFontMetrics metrics = preview.lstEsquema->fontMetrics();
    for (int row = 0; row < outline->rowCount(); ++row) {
        const QRect entry = preview.lstEsquema->visualRect(outline->index(row, 0));
        // The height of 1000 is only a generous limit: the result is the space the wrapped text
        // takes at the entry's width.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, entry.width(), 1000), Qt::TextWordWrap,
                                 outline->index(row, 0).data().toString());
        EXPECT_LE(needed.width(), entry.width()) << row;
        EXPECT_LE(needed.height(), entry.height()) << row;
        EXPECT_LE(entry.right(), preview.lstEsquema->viewport()->width()) << row;
    }
    // Emits the list's signal directly, in place of a key press or double click on the third
    // entry.
    emit preview.lstEsquema->activated(outline->index(2, 0));
    EXPECT_EQ(preview.CurrentPage(), 2);

    preview.actMiniaturas->trigger();
    EXPECT_TRUE(preview.lstMiniaturas->isVisible());
    QAbstractItemModel* thumbnails = preview.lstMiniaturas->model();
    ASSERT_EQ(thumbnails->rowCount(), 3);
    const QPixmap first = thumbnails->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(first.width(), TfrxPageListModel::kThumbnailWidth);
    // The light blue of the first page's column header, blended into a few pixels.
    const QColor header =
        first.toImage().pixelColor(first.width() * 190 / 220, first.height() * 3750 / 27940);
    // White paper and black or grey text have nearly equal red and blue, so a clear excess of blue
    // can only come from the tinted header.
    EXPECT_GT(header.blue() - header.red(), 60) << header.name().toStdString();
    emit preview.lstMiniaturas->clicked(thumbnails->index(1, 0));
    EXPECT_EQ(preview.CurrentPage(), 1);

    // The outline and thumbnail lists are not QScrollArea objects, so this search does not pick
    // them up.
    QWidget* sheet = preview.findChild<QScrollArea*>()->widget();
    QWidget* viewport = preview.findChild<QScrollArea*>()->viewport();
    preview.actAjustarAncho->trigger();
    EXPECT_NEAR(sheet->width(), viewport->width(), 2);
    preview.actPaginaCompleta->trigger();
    EXPECT_LE(sheet->height(), viewport->height() + 1);
    EXPECT_LT(preview.Zoom(), 1.0);

    preview.actPantallaCompleta->trigger();
    EXPECT_TRUE(preview.windowState() & Qt::WindowFullScreen);
    preview.actPantallaCompleta->trigger();
    EXPECT_FALSE(preview.windowState() & Qt::WindowFullScreen);
}

TEST_F(Preview, ASavedReportOpensAgainAndABadFileIsRefused) {
    addNumberedApplicants(100);
    report.PrepareReport();
    // Taken with the clock included, so the reopened copy must also keep its original date and
    // time.
    const QStringList saved = signature(report.PreparedPages(), true);
    QString offered;
    {
        TfrxPreviewForm preview(report);
        sink.onModal = chooseFile(documents("copia.qrp"), &offered);
        preview.actGuardar->trigger();
    }
    EXPECT_EQ(offered, documents("Tallas de Postulantes.qrp"));
    EXPECT_EQ(sink.messages,
              QStringList{"El reporte se guardó en el archivo:\n" + documents("copia.qrp")});

    // Another day, other data: the file shows the report as it was.
    tallas.First();
    while (!tallas.IsEmpty())
        tallas.Delete();
    report.PrepareReport();
    TfrxPreviewForm preview(report);
    EXPECT_EQ(preview.PageCount(), 1);
    sink.onModal = chooseFile(documents("copia.qrp"));
    preview.actAbrir->trigger();
    // Opening replaces the one empty page with the three saved ones, in the window, in its outline
    // and in the report itself.
    EXPECT_EQ(preview.PageCount(), 3);
    EXPECT_EQ(preview.lstEsquema->model()->rowCount(), 3);
    EXPECT_EQ(signature(report.PreparedPages(), true), saved);

    const QString bad = documents("otro.qrp");
    QFile other(bad);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("no es un reporte");
    // Closed now so that the bytes are on disk before the preview reads them.
    other.close();
    sink.messages.clear();
    sink.onModal = chooseFile(bad);
    preview.actAbrir->trigger();
    EXPECT_EQ(sink.messages,
              QStringList{"El archivo " + bad + " no es un reporte preparado de Quendal."});
    EXPECT_EQ(preview.PageCount(), 3);
    // A refused file leaves the pages opened before it untouched.
    EXPECT_EQ(signature(report.PreparedPages(), true), saved);
}

} // namespace
