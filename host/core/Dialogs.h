// The one replaceable place through which message boxes and modal dialogs reach the user.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

class QObject;

namespace host {

enum class MsgType { Information, Warning, Error, Confirmation };

// Buttons of a message box, combinable; a box returns the one that was chosen.
enum MsgButton : int { OK = 1, Cancel = 2, Yes = 4, No = 8 };

class QUENDAL_CORE_EXPORT DialogSink {
public:
    virtual ~DialogSink() = default;
    virtual int messageBox(const QString& text, MsgType type, int buttons) = 0;
    // A box whose Enter and Space choose `defaultButton`; a sink that does not show it
    // answers as messageBox does.
    virtual int question(const QString& text, MsgType type, int buttons, int defaultButton) {
        (void)defaultButton;
        return messageBox(text, type, buttons);
    }
    // Shows a modal dialog (a QDialog) and returns its result code.
    virtual int execModal(QObject& dialog) = 0;
};

// The sink in use. Until one is installed, message boxes are written to standard error and
// answered with their first button, and modal dialogs are refused.
QUENDAL_CORE_EXPORT DialogSink& dialogSink();
// Installs a sink (not owned); null restores the built-in one.
QUENDAL_CORE_EXPORT void setDialogSink(DialogSink* sink);

// A message box; with `defaultButton` (one of `buttons`) Enter chooses that button.
QUENDAL_CORE_EXPORT int MessageDlg(const QString& text, MsgType type, int buttons,
                                   int defaultButton = 0);
QUENDAL_CORE_EXPORT void ShowMessage(const QString& text);

} // namespace host
