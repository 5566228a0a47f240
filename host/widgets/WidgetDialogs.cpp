/*
 * Shows the host's message boxes and modal dialogs with Qt. Once widgetSink is installed, both
 * message calls end in question, which builds a QMessageBox from the requested button bits and
 * translates the clicked button back into the host's button value. The sink keeps no state between
 * calls.
 */
#include "host/widgets/WidgetDialogs.h"

#include "host/core/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace host {

namespace {

class WidgetDialogSink final : public DialogSink {
public:
    int messageBox(const QString& text, MsgType type, int buttons) override {
        return question(text, type, buttons, 0);
    }

    int question(const QString& text, MsgType type, int buttons, int defaultButton) override {
        QMessageBox box(QApplication::activeWindow());
        box.setText(text);
        box.setWindowTitle(QApplication::applicationDisplayName());
        switch (type) {
        case MsgType::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgType::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgType::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgType::Confirmation:
            box.setIcon(QMessageBox::Question);
            break;
        }
        struct Choice {
            int button;
            QMessageBox::StandardButton standard;
            QString caption;
        };
        const Choice choices[] = {{Yes, QMessageBox::Yes, QStringLiteral("&Sí")},
                                  {No, QMessageBox::No, QStringLiteral("&No")},
                                  {OK, QMessageBox::Ok, QStringLiteral("Aceptar")},
                                  {Cancel, QMessageBox::Cancel, QStringLiteral("Cancelar")}};
        for (const Choice& choice : choices) {
            if (!(buttons & choice.button))
                continue;
            // Adding a standard button lets the click be looked up again after exec; only its
            // caption is replaced.
            QPushButton* button = box.addButton(choice.standard);
            button->setText(choice.caption);
            // A choice that gets here has a bit set, so the 0 passed by messageBox matches none
            // and the default is left to QMessageBox.
            if (choice.button == defaultButton)
                box.setDefaultButton(button);
        }
        box.exec();
        const auto clicked = box.standardButton(box.clickedButton());
        for (const Choice& choice : choices) {
            if (choice.standard == clicked)
                return choice.button;
        }
        // Reached when no listed choice was clicked: the answer is Cancel if that button was
        // offered, otherwise OK.
        return (buttons & Cancel) ? Cancel : OK;
    }

    int execModal(QObject& dialog) override {
        auto* window = qobject_cast<QDialog*>(&dialog);
        // An object that is not a QDialog is not run and counts as rejected.
        return window ? window->exec() : QDialog::Rejected;
    }
};

WidgetDialogSink widgetSink;

} // namespace

void installWidgetDialogSink() {
    setDialogSink(&widgetSink);
}

} // namespace host
