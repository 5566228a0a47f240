// The process-wide format settings that the host and its modules share.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

namespace host {

// The short date format in effect ("dd/MM/yyyy"); the system's until one is set.
QUENDAL_CORE_EXPORT QString ShortDateFormat();
// Changes the short date format for the whole process.
QUENDAL_CORE_EXPORT void SetShortDateFormat(const QString& format);

} // namespace host
