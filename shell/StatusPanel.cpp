/*
 * Writes a notice into each master window of the process, giving a window its label on the first
 * notice and finding it again by object name on later ones.
 */
#include "StatusPanel.h"

#include "host/widgets/Ugnnorma.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>

namespace shell {

void showInStatusPanel(const QString& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* window = qobject_cast<host::TfrmFormaMaestro*>(widget);
        if (!window)
            continue;
        auto* label = window->PnlStatus->findChild<QLabel*>(QStringLiteral("lblConexion"));
        if (!label) {
            label = new QLabel(window->PnlStatus);
            // Without this name, the next notice would add a second label.
            label->setObjectName(QStringLiteral("lblConexion"));
            window->PnlStatus->layout()->addWidget(label);
        }
        label->setText(text);
    }
}

} // namespace shell
