// Notices of the shell itself in the status panel of the module's window.
#pragma once

#include <QString>

namespace shell {

// Shows `text` in the status panel of every master window, in a label of its own
// (lblConexion) beside the dataset's state, until the next notice.
void showInStatusPanel(const QString& text);

} // namespace shell
