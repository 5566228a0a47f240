// Qt's own texts (dialogs, context menus, standard buttons) in the host's language.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QTranslator>

#include <memory>

namespace host {

// The translator of Qt's base texts into Spanish, from the system's Qt translations; null
// when they are not installed. The caller installs it on the application.
QUENDAL_WIDGETS_EXPORT std::unique_ptr<QTranslator> spanishQtTranslator();

} // namespace host
