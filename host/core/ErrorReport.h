// The guard at every place where Qt calls into our code: no exception crosses the event loop.
#pragma once

#include "host/core/quendal_core_export.h"

#include <functional>

namespace host {

// Runs `work`; an error it raises goes to the application's error report. Returns false when
// the work ended with an error.
QUENDAL_CORE_EXPORT bool guarded(const std::function<void()>& work);

} // namespace host
