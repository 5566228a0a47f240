/*
 * Feeds an export through two callbacks, either from a finished report or from a layout that runs
 * during the read. The finished report hands out its pages first and then its bands. The running
 * layout alternates, giving the pages and then the bands that each step completed.
 */
#include "host/widgets/report/ReportSource.h"

#include <algorithm>

namespace host {

void TfrxPreparedSource::Read(const TfrxPageReader& page, const TfrxBandReader& band,
                              const TfrxProgress& progress) const {
    // The total follows the reader that counts: with both readers set, 5 pages and 40 bands give 5
    // steps, and the bands then leave `done` alone.
    const auto total = int(page ? report_.pages.size() : report_.bands.size());
    int done = 0;
    if (page)
        for (const TfrxPreparedPage& prepared : report_.pages) {
            page(prepared);
            if (progress)
                progress(++done, total);
        }
    if (band)
        for (const TfrxLogicalBand& logical : report_.bands) {
            band(logical);
            if (progress && !page)
                progress(++done, total);
        }
}

TfrxLayoutSource::TfrxLayoutSource(const TfrxReportDefinition& definition, TfrxReportData data)
    : definition_(definition), data_(std::move(data)), head_(ReportHead(definition)) {}

void TfrxLayoutSource::Read(const TfrxPageReader& page, const TfrxBandReader& band,
                            const TfrxProgress& progress) const {
    TfrxPreparedReport growing;
    TfrxLayout layout(definition_, data_, growing,
                      page ? TfrxLayoutOutput::Pages : TfrxLayoutOutput::RowsOnly);
    const int total = std::max(1, layout.ExpectedBands());
    QList<TfrxPreparedPage> pages;
    QList<TfrxLogicalBand> bands;
    while (!layout.Finished()) {
        layout.Continue(layout.CompletePages() + 1);
        layout.TakeFinished(pages, bands);
        if (page)
            for (const TfrxPreparedPage& finished : std::as_const(pages))
                page(finished);
        if (band)
            for (const TfrxLogicalBand& finished : std::as_const(bands))
                band(finished);
        pages.clear();
        bands.clear();
        // The expected count may be passed, so an unfinished layout stops one short: 12 bands laid
        // out of 10 expected report 9 of 10.
        if (progress)
            progress(layout.Finished() ? total : std::min(layout.BandsLaidOut(), total - 1), total);
    }
}

} // namespace host
