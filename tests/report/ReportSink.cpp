/*
 * Each call is recorded before the test's callback runs, so dialogs nested inside a callback are
 * listed after the one that opened them.
 */
#include "ReportSink.h"

int ReportSink::messageBox(const QString& text, host::MsgType, int buttons) {
    messages << text;
    if (answer)
        return answer(text);
    return (buttons & host::No) ? host::No : host::OK;
}

int ReportSink::execModal(QObject& dialog) {
    dialogs << QString::fromLatin1(dialog.metaObject()->className());
    auto* window = qobject_cast<QDialog*>(&dialog);
    // The condition groups as (onModal && window), so an object that is not a QDialog is recorded
    // but then rejected without reaching the callback.
    return onModal && window ? onModal(*window) : QDialog::Rejected;
}
