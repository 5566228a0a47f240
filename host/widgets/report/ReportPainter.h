// Paints prepared pages with QPainter: on the preview, on a printer, into a PDF.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"

#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace host {

// Tells how far a long job has come: `done` of `total` steps.
using TfrxProgress = std::function<void(int done, int total)>;

// Paints one page in the painter's coordinates, which must be hundredths of a millimetre from
// the paper's top-left corner.
QUENDAL_WIDGETS_EXPORT void PaintReportPage(QPainter& painter, const TfrxPreparedPage& page);

// Sets the device to the report's paper without margins and paints pages `first` to `last`
// (0-based), one device page each. Pictures go to the device without loss of their own, as a
// JPEG of `pictureQuality` (1 to 100) shows them: 100 keeps them as they are.
QUENDAL_WIDGETS_EXPORT void WriteReportPages(QPagedPaintDevice& device,
                                             const TfrxPreparedReport& report, int first, int last,
                                             const TfrxProgress& progress = {},
                                             int pictureQuality = 100);

} // namespace host
