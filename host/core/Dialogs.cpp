/*
 * Routes message boxes and modal dialogs through one process-wide sink pointer that is never null.
 * MessageDlg picks the sink's question or messageBox by whether a default button was given, and
 * ShowMessage goes through MessageDlg.
 */
#include "host/core/Dialogs.h"

#include "host/core/Exceptions.h"

#include <cstdio>

namespace host {

namespace {

class ConsoleSink final : public DialogSink {
public:
    int messageBox(const QString& text, MsgType, int buttons) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        // The order of this list decides the answer: Yes | No | Cancel is 14, which lacks OK (1)
        // and so yields Yes (4).
        for (int button : {OK, Yes, No, Cancel})
            if (buttons & button)
                return button;
        return OK;
    }
    int execModal(QObject&) override {
        throw Exception(QStringLiteral("No hay una pantalla para mostrar el diálogo"));
    }
};

ConsoleSink consoleSink;
// Not owned: whoever installs a sink has to restore null before destroying it.
DialogSink* currentSink = &consoleSink;

} // namespace

DialogSink& dialogSink() {
    return *currentSink;
}

void setDialogSink(DialogSink* sink) {
    currentSink = sink ? sink : &consoleSink;
}

int MessageDlg(const QString& text, MsgType type, int buttons, int defaultButton) {
    if (defaultButton != 0)
        return currentSink->question(text, type, buttons, defaultButton);
    return currentSink->messageBox(text, type, buttons);
}

void ShowMessage(const QString& text) {
    MessageDlg(text, MsgType::Information, OK);
}

} // namespace host
