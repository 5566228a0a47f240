#include "host/widgets/report/Report.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/widgets/report/PreviewForm.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/ReportDataSet.h"
#include "host/widgets/report/ReportEngine.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/ReportPainter.h"

#include <QDateTime>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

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
    definition_ = std::move(definition);
    prepared_ = {};
}

void TfrxReport::AddDataSet(TfrxDBDataset* dataSet) {
    dataSets_.append(dataSet);
}

void TfrxReport::PrepareReport() {
    prepared_ = {};
    TfrxReportData data;
    for (const QPointer<TfrxDBDataset>& dataSet : std::as_const(dataSets_))
        if (dataSet)
            data.dataSets.append(dataSet);
    data.getValue = OnGetValue;
    data.now = QDateTime::currentDateTime();
    prepared_ = LayOutReport(definition_, data);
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
    PrepareReport();
    ShowPreparedReport();
}

void TfrxReport::ShowPreparedReport() {
    TfrxPreviewForm preview(*this);
    dialogSink().execModal(preview);
}

bool TfrxReport::Print() {
    PrepareReport();
    return PrintPrepared();
}

bool TfrxReport::PrintPrepared(QWidget* parent) {
    if (!Prepared())
        PrepareReport();
    QPrinter& printer = ReportPrinter();
    if (definition_.printer != QLatin1String(TfrxReportDefinition::kDefaultPrinter))
        printer.setPrinterName(definition_.printer);
    printer.setFullPage(true);
    printer.setDocName(definition_.name);
    const int pages = int(prepared_.pages.size());
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, pages);
    if (dialogSink().execModal(dialog) != QDialog::Accepted)
        return false;
    int first = 0;
    int last = pages - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::clamp(printer.fromPage(), 1, pages) - 1;
        last = std::clamp(printer.toPage(), first + 1, pages) - 1;
    }
    WriteReportPages(printer, prepared_, first, last);
    return true;
}

bool TfrxReport::Export(TfrxCustomExport& exportFilter, QWidget* parent) {
    if (!Prepared())
        PrepareReport();
    return exportFilter.Execute(prepared_, parent);
}

void TfrxReport::ExportPdf(const QString& fileName) {
    PrepareReport();
    TfrxPDFExport pdf;
    pdf.FileName = fileName;
    pdf.ShowDialog = false;
    pdf.OverwritePrompt = false;
    pdf.Execute(prepared_);
}

} // namespace host
