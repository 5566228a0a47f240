// The report component: its definition, datasets and variables, prepared pages and output.
#pragma once

#include "host/core/Component.h"
#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"
#include "host/widgets/report/ReportDefinition.h"
#include "host/widgets/report/ReportEngine.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace host {

class TfrxCustomExport;
class TfrxDBDataset;

class QUENDAL_WIDGETS_EXPORT TfrxReport : public TComponent {
    Q_OBJECT
public:
    explicit TfrxReport(QObject* owner = nullptr);
    ~TfrxReport() override;

    // ---- definition
    // Reads the definition from a JSON file or resource (":/..."); Exception when it cannot.
    void LoadFromFile(const QString& fileName);
    void SetDefinition(TfrxReportDefinition definition);
    const TfrxReportDefinition& Definition() const { return definition_; }

    // ---- data
    // The datasets the report's texts name by their user names (not owned).
    void AddDataSet(TfrxDBDataset* dataSet);
    // The variables of the definition, with the values they start from.
    const QList<TfrxVariable>& Variables() const { return definition_.variables; }
    // Asked for the value of each variable a text shows; `value` comes in as declared.
    std::function<void(const QString& name, QVariant& value)> OnGetValue;
    // Where the report takes the date and time it prints; the system clock when empty.
    std::function<QDateTime()> Clock;

    // ---- preparing
    // Lays the report out afresh from the current data, discarding the pages prepared before.
    void PrepareReport();
    // The same a piece at a time: lays out the first `pages` pages afresh, then more of them
    // on each ContinuePreparing (true once the report is complete). The datasets stay on the
    // report until it is complete or dropped.
    void StartPreparing(int pages);
    bool ContinuePreparing(int pages);
    void FinishPreparing();
    bool PreparingFinished() const { return !layout_; }
    // Drops a preparation that has not finished, with the pages it had made.
    void CancelPreparing();
    bool Prepared() const { return !prepared_.pages.isEmpty(); }
    const TfrxPreparedReport& PreparedPages() const { return prepared_; }
    // The prepared pages that will not change any more.
    int CompletePages() const;

    // ---- prepared report files
    // Writes the prepared pages (completing them first) to a file that LoadPreparedReport shows
    // again; Exception when it cannot.
    void SavePreparedReport(const QString& fileName);
    // Replaces the prepared pages with those of a file; a file that is not one is refused with
    // an Exception and the pages stay as they were.
    void LoadPreparedReport(const QString& fileName);

    // ---- output; every dialog goes through the dialog sink
    // The exports the preview offers (not owned).
    void AddExport(TfrxCustomExport* exportFilter);
    QList<TfrxCustomExport*> Exports() const;
    // Prepares the report afresh and shows it in the modal preview: the first page at once, the
    // others as the preview prepares them. What is still unfinished when it closes is dropped.
    void ShowReport();
    void ShowPreparedReport();
    // Prepares the report afresh and prints it without a preview, after the print dialog;
    // false when the dialog or the printing was cancelled. The printing shows its progress,
    // with Cancel, over `parent` or else the active window.
    bool Print();
    bool PrintPrepared(QWidget* parent = nullptr);
    // Writes the prepared pages through an export, or when there are none the report laid out
    // from the current data as the export writes it; false when the user gave up. `quick`: straight
    // to the export's file, without the save dialog.
    bool Export(TfrxCustomExport& exportFilter, QWidget* parent = nullptr, bool quick = false);
    // Writes the report, laid out afresh, to a PDF file without asking anything.
    void ExportPdf(const QString& fileName);

private:
    TfrxReportData data() const;
    // Runs a step of the preparation under way; a failure drops it.
    template <class Step> void preparing(Step step);

    TfrxReportDefinition definition_;
    TfrxPreparedReport prepared_;
    std::unique_ptr<TfrxLayout> layout_;
    QList<QPointer<TfrxDBDataset>> dataSets_;
    QList<QPointer<TfrxCustomExport>> exports_;
};

} // namespace host
