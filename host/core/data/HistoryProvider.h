// The provider of the module's server that keeps the history of each record's changes: read by
// the conflict dialog and the history window.
#pragma once

#include <QString>

namespace host {

inline const QString kHistoryProvider = QStringLiteral("DtsPHistorial");

} // namespace host
