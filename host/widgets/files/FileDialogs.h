// File dialogs that look at names only.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

class QFileDialog;

namespace host {

// Makes `dialog` Qt's own (not the desktop's) and gives it icons and types from the names alone,
// never from what the files hold. Opening a file to sniff its type and closing it again would
// drop every POSIX lock this process holds on it, among them SQLite's on an open database.
QUENDAL_WIDGETS_EXPORT void ShowNamesOnly(QFileDialog& dialog);

// The same for every file dialog of the application, those that Qt's own dialogs open (the print
// dialog's output file) included; call once the application object exists.
QUENDAL_WIDGETS_EXPORT void ShowNamesOnlyInEveryFileDialog();

} // namespace host
