#include "host/widgets/Form.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>

namespace host {

TForm::TForm(QObject* owner) : QDialog(qobject_cast<QWidget*>(owner)), owner_(owner) {
    // An embedded form is a plain window; only a modal run turns it into a dialog.
    setWindowFlags(Qt::Window);
}

void TForm::SetClientSize(int width, int height) {
    for (const QMenuBar* bar : findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        height += bar->sizeHint().height();
    resize(width, height);
}

void TForm::AfterConstruction() {
    if (OnCreate)
        OnCreate(this);
}

int TForm::ShowModal() {
    setModal(true);
    const int result = dialogSink().execModal(*this);
    setModal(false);
    return result;
}

void TForm::Close() {
    if (isModal())
        done(mrCancel);
    else
        close();
}

void TForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (OnShow)
        guarded([this] { OnShow(this); });
}

void TForm::closeEvent(QCloseEvent* event) {
    if (OnClose)
        guarded([this] { OnClose(this); });
    QDialog::closeEvent(event);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Escape closes a modal form only; an embedded window ignores it.
    if (event->key() == Qt::Key_Escape && !isModal()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace host
