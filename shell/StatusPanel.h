// Notices of the shell itself in the status panel of the module's window.
#pragma once

#include "Options.h"

#include <QString>

namespace shell {

// Shows `text` in the status panel of every master window, in a label of its own
// (lblConexion) beside the dataset's state, until the next notice.
void showInStatusPanel(const QString& text);

// Shows where the data lives in the status panel of every master window, in a label of its own
// (lblDatos) that the notices leave alone: the server and the database named on it, or the path
// of the local file.
void showDataLocation(const Options& options);

} // namespace shell
