/*
 * Both notices go through one helper that finds or adds a label by its object name in the
 * PnlStatus of each master window, so a repeated notice replaces the earlier text instead of
 * adding a second label. The walk reaches only the windows that exist at the time of the call; one
 * created later shows nothing until the next call.
 */
#include "StatusPanel.h"

#include "host/widgets/Ugnnorma.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>

namespace shell {

namespace {

// Sets the text of the label `name` in the status panel of every master window, adding the
// label the first time.
void showInLabel(const QString& name, const QString& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* window = qobject_cast<host::TfrmFormaMaestro*>(widget);
        if (!window)
            continue;
        auto* label = window->PnlStatus->findChild<QLabel*>(name);
        if (!label) {
            label = new QLabel(window->PnlStatus);
            label->setObjectName(name);
            window->PnlStatus->layout()->addWidget(label);
        }
        label->setText(text);
    }
}

} // namespace

void showInStatusPanel(const QString& text) {
    showInLabel(QStringLiteral("lblConexion"), text);
}

void showDataLocation(const Options& options) {
    // The embedded case is tested first because there the alias is taken as a file path, shown as
    // an absolute one, and not as the name of a base on a server.
    if (options.embeddedDefault())
        showInLabel(
            QStringLiteral("lblDatos"),
            QStringLiteral("Base de datos: %1").arg(QFileInfo(options.alias).absoluteFilePath()));
    else if (options.aliasGiven)
        showInLabel(QStringLiteral("lblDatos"),
                    QStringLiteral("Servidor: %1 (%2), base %3")
                        .arg(options.server, options.protocol, options.alias));
    else
        showInLabel(QStringLiteral("lblDatos"),
                    QStringLiteral("Servidor: %1 (%2)").arg(options.server, options.protocol));
}

} // namespace shell
