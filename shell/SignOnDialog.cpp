#include "SignOnDialog.h"

#include "ui_SignOnDialog.h"

#include "host/core/Dialogs.h"

#include <QDialog>

namespace shell {

bool askCredentials(QString& user, QString& password, const QString& refusal) {
    QDialog dialog;
    Ui::SignOnDialog ui;
    ui.setupUi(&dialog);
    ui.lblAviso->setText(refusal);
    ui.lblAviso->setVisible(!refusal.isEmpty());
    ui.edtUsuario->setText(user);
    // With a user given, the password is what is left to type.
    (user.isEmpty() ? ui.edtUsuario : ui.edtClave)->setFocus();
    if (host::dialogSink().execModal(dialog) != QDialog::Accepted)
        return false;
    user = ui.edtUsuario->text().trimmed();
    password = ui.edtClave->text();
    return true;
}

} // namespace shell
