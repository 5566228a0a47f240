// The report component: its definition, datasets and variables, prepared pages and output.
#pragma once

#include "host/core/Component.h"
#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"
#include "host/widgets/report/ReportDefinition.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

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

    // ---- preparing
    // Lays the report out afresh from the current data, discarding the pages prepared before.
    void PrepareReport();
    bool Prepared() const { return !prepared_.pages.isEmpty(); }
    const TfrxPreparedReport& PreparedPages() const { return prepared_; }

    // ---- output; every dialog goes through the dialog sink
    // The exports the preview offers (not owned).
    void AddExport(TfrxCustomExport* exportFilter);
    QList<TfrxCustomExport*> Exports() const;
    // Prepares the report afresh and shows it in the modal preview.
    void ShowReport();
    void ShowPreparedReport();
    // Prepares the report afresh and prints it without a preview, after the print dialog;
    // false when the dialog was cancelled.
    bool Print();
    bool PrintPrepared(QWidget* parent = nullptr);
    // Writes the prepared pages through an export, preparing them first when there are none;
    // false when the user gave up.
    bool Export(TfrxCustomExport& exportFilter, QWidget* parent = nullptr);
    // Prepares the report afresh and writes it to a PDF file without asking anything.
    void ExportPdf(const QString& fileName);

private:
    TfrxReportDefinition definition_;
    TfrxPreparedReport prepared_;
    QList<QPointer<TfrxDBDataset>> dataSets_;
    QList<QPointer<TfrxCustomExport>> exports_;
};

} // namespace host
