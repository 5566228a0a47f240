// A dialog sink for the window's own dialogs: records messages, and lets a test play the user's
// part in each modal dialog.
#pragma once

#include "host/core/Dialogs.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class ModalSink final : public host::DialogSink {
public:
    ModalSink() { host::setDialogSink(this); }
    ~ModalSink() override { host::setDialogSink(nullptr); }
    ModalSink(const ModalSink&) = delete;
    ModalSink& operator=(const ModalSink&) = delete;

    int messageBox(const QString& text, host::MsgType, int buttons) override {
        messages << text;
        return buttons & host::Yes ? host::Yes : host::OK;
    }
    // Unset, or for anything but a dialog: rejected.
    int execModal(QObject& object) override {
        auto* dialog = qobject_cast<QDialog*>(&object);
        if (!dialog || !onModal)
            return QDialog::Rejected;
        ++modals;
        return onModal(*dialog);
    }

    QStringList messages;
    int modals = 0;
    std::function<int(QDialog& dialog)> onModal;
};
