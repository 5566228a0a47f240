// The dialog sink that shows message boxes and modal dialogs on the screen.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

namespace host {

// Installs the on-screen sink as the host's dialog sink.
QUENDAL_WIDGETS_EXPORT void installWidgetDialogSink();

} // namespace host
