// The export to a Word document: the data bands as one table, the other bands as paragraphs.
#pragma once

#include "host/widgets/report/ReportExport.h"

namespace host {

// A minimal Office Open XML document zipped with libzip: the column header and the records in
// a table with the data band's columns, every other band line a paragraph with tab stops where
// its memos stand, pictures inline.
class QUENDAL_WIDGETS_EXPORT TfrxDOCXExport : public TfrxOfficeExport {
    Q_OBJECT
public:
    explicit TfrxDOCXExport(QObject* owner = nullptr);

    QString Description() const override;
    QString FileFilter() const override;
    QString DefaultExtension() const override;

protected:
    void Write(const TfrxReportSource& report, const QString& fileName,
               const TfrxProgress& progress) override;
};

} // namespace host
