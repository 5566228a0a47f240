// The export to an Excel workbook: one sheet, a row for every line of every printed band.
#pragma once

#include "host/widgets/report/ReportExport.h"

namespace host {

// Written in constant memory, row after row: the page header once, the column header, one
// row per record, the summary and the page footer once, in the columns of the data band.
class QUENDAL_WIDGETS_EXPORT TfrxXLSXExport : public TfrxOfficeExport {
    Q_OBJECT
public:
    explicit TfrxXLSXExport(QObject* owner = nullptr);

    QString Description() const override;
    QString FileFilter() const override;
    QString DefaultExtension() const override;

protected:
    void Write(const TfrxReportSource& report, const QString& fileName,
               const TfrxProgress& progress) override;
};

} // namespace host
