/*
 * Turns a report definition and its datasets into prepared pages, and sends them to the preview, a
 * printer, an export or a file. Preparation can pause: while layout_ exists it still works on
 * prepared_, and once it is gone the pages are final. A new start, definition or set of loaded
 * pages drops an unfinished layout first. Saving, printing and exporting complete a paused
 * preparation before they read its pages.
 */
#include "host/widgets/report/Report.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/widgets/files/FileExport.h"
#include "host/widgets/report/PreparedReportFile.h"
#include "host/widgets/report/PreviewForm.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/ReportDataSet.h"
#include "host/widgets/report/ReportEngine.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/ReportPainter.h"
#include "host/widgets/report/WaitCursor.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <limits>

namespace host {

TfrxReport::TfrxReport(QObject* owner) : TComponent(owner) {}

TfrxReport::~TfrxReport() = default;

void TfrxReport::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("No se pudo leer el reporte %1: %2").arg(fileName, file.errorString()));
    SetDefinition(ReadReportDefinition(file.readAll()));
}

void TfrxReport::SetDefinition(TfrxReportDefinition definition) {
    CancelPreparing();
    definition_ = std::move(definition);
    // Finished pages go too, since they show the old definition; CancelPreparing clears them only
    // when a layout is under way.
    prepared_ = {};
}

void TfrxReport::AddDataSet(TfrxDBDataset* dataSet) {
    dataSets_.append(dataSet);
}

TfrxReportData TfrxReport::data() const {
    TfrxReportData data;
    for (const QPointer<TfrxDBDataset>& dataSet : std::as_const(dataSets_))
        if (dataSet)
            data.dataSets.append(dataSet);
    data.getValue = OnGetValue;
    // Read once per layout, so pages laid out later by ContinuePreparing show the same moment as
    // the first.
    data.now = Clock ? Clock() : QDateTime::currentDateTime();
    return data;
}

void TfrxReport::PrepareReport() {
    StartPreparing(std::numeric_limits<int>::max());
}

void TfrxReport::StartPreparing(int pages) {
    CancelPreparing();
    layout_ = std::make_unique<TfrxLayout>(definition_, data(), prepared_);
    ContinuePreparing(pages);
}

// `step` returns true when the layout has ended, which drops layout_ and leaves the pages final.
// With no layout under way the step does not run.
template <class Step> void TfrxReport::preparing(Step step) {
    if (!layout_)
        return;
    try {
        if (step(*layout_))
            layout_.reset();
    } catch (...) {
        // Half-made pages must not pass for a prepared report, so they go with the layout before
        // the error reaches the caller.
        CancelPreparing();
        throw;
    }
}

bool TfrxReport::ContinuePreparing(int pages) {
    preparing([pages](TfrxLayout& layout) { return layout.Continue(pages); });
    return PreparingFinished();
}

void TfrxReport::FinishPreparing() {
    preparing([](TfrxLayout& layout) {
        layout.Finish();
        return true;
    });
}

void TfrxReport::CancelPreparing() {
    // A finished report has no layout, so its pages survive this call; ShowReport relies on that
    // when the preview closes.
    if (!layout_)
        return;
    layout_.reset();
    prepared_ = {};
}

int TfrxReport::CompletePages() const {
    return layout_ ? layout_->CompletePages() : int(prepared_.pages.size());
}

void TfrxReport::SavePreparedReport(const QString& fileName) {
    if (!Prepared())
        PrepareReport();
    FinishPreparing();
    // The qualifier is needed, because the member of the same name hides the free function.
    host::SavePreparedReport(prepared_, fileName);
}

void TfrxReport::LoadPreparedReport(const QString& fileName) {
    // Read into a local first, so a refused file throws before the current pages or a running
    // layout are touched.
    TfrxPreparedReport loaded = host::LoadPreparedReport(fileName);
    // Comes before the assignment, since cancelling empties prepared_ and would wipe the loaded
    // pages.
    CancelPreparing();
    prepared_ = std::move(loaded);
}

void TfrxReport::AddExport(TfrxCustomExport* exportFilter) {
    exports_.append(exportFilter);
}

QList<TfrxCustomExport*> TfrxReport::Exports() const {
    QList<TfrxCustomExport*> result;
    for (const QPointer<TfrxCustomExport>& exportFilter : exports_)
        if (exportFilter)
            result.append(exportFilter);
    return result;
}

void TfrxReport::ShowReport() {
    // The preview shows the first page at once and prepares the others while it is open.
    StartPreparing(1);
    ShowPreparedReport();
    CancelPreparing();
}

void TfrxReport::ShowPreparedReport() {
    TfrxPreviewForm preview(*this);
    dialogSink().execModal(preview);
}

bool TfrxReport::Print() {
    {
        const TfrxWaitCursor wait;
        PrepareReport();
    }
    return PrintPrepared();
}

bool TfrxReport::PrintPrepared(QWidget* parent) {
    if (!Prepared())
        PrepareReport();
    FinishPreparing();
    QPrinter& printer = ReportPrinter();
    if (definition_.printer != QLatin1String(TfrxReportDefinition::kDefaultPrinter))
        printer.setPrinterName(definition_.printer);
    // Full page puts the origin at the paper's corner, from which PaintReportPage measures.
    printer.setFullPage(true);
    printer.setDocName(definition_.name);
    const int pages = int(prepared_.pages.size());
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, pages);
    if (dialogSink().execModal(dialog) != QDialog::Accepted)
        return false;
    int first = 0;
    int last = pages - 1;
    // The dialog counts pages from 1, the writer from 0. With 5 pages, a choice of 2 to 9 gives
    // first 1 and last 4, and 4 to 2 gives 3 and 3, so the range does not run backwards. Other
    // print ranges print the whole report.
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::clamp(printer.fromPage(), 1, pages) - 1;
        last = std::clamp(printer.toPage(), first + 1, pages) - 1;
    }
    // Over the window the user is in; Cancel stops the printer's job, so that nothing of it is
    // printed.
    ExportProgress window(QStringLiteral("Imprimiendo ") + definition_.name,
                          parent ? parent : QApplication::activeWindow());
    try {
        WriteReportPages(printer, prepared_, first, last, [&](int done, int total) {
            try {
                window.step(done, total);
            } catch (const EAbort&) {
                printer.abort(); // before the painter ends the job
                throw;
            }
        });
    } catch (const EAbort&) {
        return false;
    }
    return true;
}

bool TfrxReport::Export(TfrxCustomExport& exportFilter, QWidget* parent, bool quick) {
    const auto run = [&](const TfrxReportSource& source) {
        return quick ? exportFilter.QuickExecute(source, parent)
                     : exportFilter.Execute(source, parent);
    };
    if (Prepared()) {
        FinishPreparing();
        return run(TfrxPreparedSource(prepared_));
    }
    // Straight from the data: laid out while the export writes, nothing kept.
    return run(TfrxLayoutSource(definition_, data()));
}

// With no parent and both prompts off, the export asks nothing and shows no closing message. The
// prepared pages are neither used nor replaced.
void TfrxReport::ExportPdf(const QString& fileName) {
    TfrxPDFExport pdf;
    pdf.FileName = fileName;
    pdf.ShowDialog = false;
    pdf.OverwritePrompt = false;
    pdf.Execute(TfrxLayoutSource(definition_, data()));
}

} // namespace host
