// The report as an export reads it: from pages prepared before, or laid out as it is written.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"
#include "host/widgets/report/ReportEngine.h"
#include "host/widgets/report/ReportPainter.h"

#include <functional>

namespace host {

using TfrxPageReader = std::function<void(const TfrxPreparedPage& page)>;
using TfrxBandReader = std::function<void(const TfrxLogicalBand& band)>;

class QUENDAL_WIDGETS_EXPORT TfrxReportSource {
public:
    virtual ~TfrxReportSource() = default;
    // The report's name, file name, paper, margins and export columns.
    virtual const TfrxPreparedReport& Head() const = 0;
    // Hands out the pages (when `page` is set) and the logical bands, in print order, and
    // tells `progress` how far it has come; the pages are always complete when handed out.
    virtual void Read(const TfrxPageReader& page, const TfrxBandReader& band,
                      const TfrxProgress& progress) const = 0;
};

// Pages prepared before; progress counts pages when they are read, else bands.
class QUENDAL_WIDGETS_EXPORT TfrxPreparedSource : public TfrxReportSource {
public:
    explicit TfrxPreparedSource(const TfrxPreparedReport& report) : report_(report) {}
    const TfrxPreparedReport& Head() const override { return report_; }
    void Read(const TfrxPageReader& page, const TfrxBandReader& band,
              const TfrxProgress& progress) const override;

private:
    const TfrxPreparedReport& report_;
};

// The report laid out from its data while the export writes it, a page at a time, each page
// and band let go once handed out: what the export holds does not grow with the rows. Progress
// counts bands against those the data will make.
class QUENDAL_WIDGETS_EXPORT TfrxLayoutSource : public TfrxReportSource {
public:
    TfrxLayoutSource(const TfrxReportDefinition& definition, TfrxReportData data);
    const TfrxPreparedReport& Head() const override { return head_; }
    void Read(const TfrxPageReader& page, const TfrxBandReader& band,
              const TfrxProgress& progress) const override;

private:
    const TfrxReportDefinition& definition_;
    TfrxReportData data_;
    TfrxPreparedReport head_;
};

} // namespace host
