// The file a prepared report is saved to and shown again from: a format of our own, versioned.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"

#include <QString>

namespace host {

// The extension and the file dialog's filter of the format.
QUENDAL_WIDGETS_EXPORT QString PreparedReportExtension();
QUENDAL_WIDGETS_EXPORT QString PreparedReportFilter();

// Writes the pages and the logical rows; the file appears only once it is complete. Exception
// when it cannot be written.
QUENDAL_WIDGETS_EXPORT void SavePreparedReport(const TfrxPreparedReport& report,
                                               const QString& fileName);

// Reads a file that SavePreparedReport wrote. Anything else (another kind of file, another
// version, a file cut short or damaged) is refused with an Exception that says so.
QUENDAL_WIDGETS_EXPORT TfrxPreparedReport LoadPreparedReport(const QString& fileName);

} // namespace host
