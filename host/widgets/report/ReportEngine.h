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
#include <memory>

namespace host {

class TfrxDBDataset;

// What a layout reads: the report datasets by user name, the values of the variables and the
// moment that [Date] and [Time] show.
struct TfrxReportData {
    QList<TfrxDBDataset*> dataSets;
    std::function<void(const QString& name, QVariant& value)> getValue;
    QDateTime now;
};

// A report with what its layout says before any page: name, file name, paper, margins and the
// export columns.
QUENDAL_WIDGETS_EXPORT TfrxPreparedReport ReportHead(const TfrxReportDefinition& definition);

// What a layout makes: the pages with their display lists and the logical rows, or only the
// logical rows (what the spreadsheet and document exports read).
enum class TfrxLayoutOutput { Pages, RowsOnly };

// A layout under way, carried on a piece at a time so that the first page can show while the
// rest follows. The page header opens every page and the footer closes it at the bottom margin;
// a data band prints once per record of its dataset (in the dataset's order), its header above
// the first record; the summary follows the last band. A band that does not fit in what is left
// of a page starts the next one. While a data band prints, its dataset's controls are off and
// its cursor moves; when the band ends, or the layout is dropped, the cursor goes back to where
// it was. The definition must outlive the layout.
class QUENDAL_WIDGETS_EXPORT TfrxLayout {
public:
    TfrxLayout(const TfrxReportDefinition& definition, TfrxReportData data,
               TfrxPreparedReport& into, TfrxLayoutOutput output = TfrxLayoutOutput::Pages);
    ~TfrxLayout();
    TfrxLayout(const TfrxLayout&) = delete;
    TfrxLayout& operator=(const TfrxLayout&) = delete;

    // Lays out until `pages` pages are complete or the report has ended; true once it has.
    bool Continue(int pages);
    void Finish();
    bool Finished() const;
    // The pages that will not change any more.
    int CompletePages() const;
    // The logical bands made so far, and how many the report will have.
    int BandsLaidOut() const;
    int ExpectedBands() const;
    // Moves the pages that will not change any more and the logical bands made so far out of
    // the prepared report, for a caller that writes them as they come.
    void TakeFinished(QList<TfrxPreparedPage>& pages, QList<TfrxLogicalBand>& bands);

private:
    class Engine;
    std::unique_ptr<Engine> engine_;
};

// The whole layout at once.
QUENDAL_WIDGETS_EXPORT TfrxPreparedReport
LayOutReport(const TfrxReportDefinition& definition, const TfrxReportData& data,
             TfrxLayoutOutput output = TfrxLayoutOutput::Pages);

} // namespace host
