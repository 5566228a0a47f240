// A dialog sink for the report tests: it records the message boxes and modal dialogs and lets
// the test play the user's part in them.
#pragma once

#include "host/core/Dialogs.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Records the message boxes and lets the test answer them and the modal dialogs.
class ReportSink : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType type, int buttons) override;
    int execModal(QObject& dialog) override;

    QStringList messages;
    // The button chosen for a message box; unset: No when offered, else OK.
    std::function<int(const QString& text)> answer;
    // Plays the user's part in a modal dialog and returns its result; unset: rejected.
    std::function<int(QDialog& dialog)> onModal;
    QStringList dialogs; // class names of the modal dialogs shown, in order
};
