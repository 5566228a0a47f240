#include "URlEmtalFunciones.h"

#include "UResumenTallas.h"
#include "URlEmtal.h"

#include "host/core/ErrorReport.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

void AgregarFuncionesTallas(TFrmRlEmtal& ventana) {
    QMenu* registro = ventana.findChild<QMenu*>(QStringLiteral("Registro1"));
    auto* resumen = new QAction(QStringLiteral("&Resumen de tallas"), &ventana);
    resumen->setObjectName(QStringLiteral("actResumenTallas"));
    resumen->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    resumen->setShortcutContext(Qt::WindowShortcut);
    registro->addSeparator();
    registro->addAction(resumen);
    ventana.addAction(resumen);
    // One summary window, brought to the front when it is open.
    auto abierto = std::make_shared<QPointer<TFrmResumenTallas>>();
    QObject::connect(resumen, &QAction::triggered, &ventana, [&ventana, abierto] {
        host::guarded([&] {
            if (!*abierto) {
                *abierto = new TFrmResumenTallas(ventana);
                (*abierto)->setAttribute(Qt::WA_DeleteOnClose);
            }
            (*abierto)->show();
            (*abierto)->raise();
            (*abierto)->activateWindow();
        });
    });
}
