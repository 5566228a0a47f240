// The band engine: lays a report definition out into pages once, from its data and variables.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"
#include "host/widgets/report/ReportDefinition.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace host {

class TfrxDBDataset;

// What a layout reads: the report datasets by user name, the values of the variables and the
// moment that [Date] and [Time] show.
struct TfrxReportData {
    QList<TfrxDBDataset*> dataSets;
    std::function<void(const QString& name, QVariant& value)> getValue;
    QDateTime now;
};

// The page header opens every page and the footer closes it at the bottom margin; a data band
// prints once per record of its dataset (in the dataset's order, the cursor going back to
// where it was), its header above the first record; the summary follows the last band. A band
// that does not fit in what is left of a page starts the next one.
QUENDAL_WIDGETS_EXPORT TfrxPreparedReport LayOutReport(const TfrxReportDefinition& definition,
                                                       const TfrxReportData& data);

} // namespace host
