// Paints prepared pages with QPainter: on the preview, on a printer, into a PDF.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace host {

// Tells how far a long job has come: `done` of `total` steps.
using TfrxProgress = std::function<void(int done, int total)>;

// Paints one page in the painter's coordinates, which must be hundredths of a millimetre from
// the paper's top-left corner.
QUENDAL_WIDGETS_EXPORT void PaintReportPage(QPainter& painter, const TfrxPreparedPage& page);

// Paints pages one after another, one device page each, on a device set to the report's paper
// without margins. Pictures go to the device without loss of their own, as a JPEG of
// `pictureQuality` (1 to 100) shows them: 100 keeps them as they are.
class QUENDAL_WIDGETS_EXPORT TfrxPageWriter {
public:
    TfrxPageWriter(QPagedPaintDevice& device, const TfrxPreparedReport& report,
                   int pictureQuality = 100);
    ~TfrxPageWriter();
    TfrxPageWriter(const TfrxPageWriter&) = delete;
    TfrxPageWriter& operator=(const TfrxPageWriter&) = delete;

    void Page(const TfrxPreparedPage& page);
    // Ends the last page; Exception when the device fails.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Paints pages `first` to `last` (0-based) of a prepared report with a TfrxPageWriter.
QUENDAL_WIDGETS_EXPORT void WriteReportPages(QPagedPaintDevice& device,
                                             const TfrxPreparedReport& report, int first, int last,
                                             const TfrxProgress& progress = {});

} // namespace host
