// Fetching every record of a dataset's opening, and calculating the calculated fields of every
// record held, with a progress window when it takes long.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

class QWidget;

namespace host {

class TDataSet;

// Fetches the records the opening has not delivered yet. Once it has run for a moment, a
// progress window over `parent` counts the records read; its Cancel stops the fetch with EAbort,
// the records already read staying with the dataset.
QUENDAL_WIDGETS_EXPORT void FetchEveryRecord(TDataSet& data, QWidget* parent);

// Calculates the calculated fields of every record held that has not had them calculated yet,
// as sorting by one or searching every column needs. A progress window over `parent` counts
// the records once it has run for a moment; its Cancel stops with EAbort, the values already
// calculated staying with the dataset.
QUENDAL_WIDGETS_EXPORT void CalculateEveryRecord(TDataSet& data, QWidget* parent);

} // namespace host
