/*
 * Adds two commands to the size window's menus: one opens a summary window and the other imports
 * sizes from a file. The import runs in fixed stages: save the list's pending edits, choose and
 * read the file, let the user accept the rows, have the server store them, then refresh the list
 * and report. Backing out of a stage before the storing ends the command without sending any rows.
 * While the server works, the dialog and the call share one CallProgress, which carries the counts
 * one way and the wish to stop the other.
 */
#include "URlEmtalFunciones.h"

#include "UImportarTallas.h"
#include "UResumenTallas.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/PendingChanges.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/files/FileDialogs.h"
#include "host/widgets/files/FileExport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>

#include <optional>

namespace {

// Qt keeps override cursors on a stack, so each one set must be restored exactly once. The
// destructor does so on every exit, exceptions included, and copying is barred because a copy
// would restore twice.
struct CursorDeEspera {
    CursorDeEspera() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorDeEspera() { QGuiApplication::restoreOverrideCursor(); }
    CursorDeEspera(const CursorDeEspera&) = delete;
    CursorDeEspera& operator=(const CursorDeEspera&) = delete;
};

// An empty string means that no file was chosen; the caller ends the import on it.
QString archivoDeTallas(QWidget* ventana) {
    QFileDialog dialogo(ventana, QStringLiteral("Importar tallas"),
                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                        QStringLiteral("Tallas (*.csv *.xlsx);;Todos los archivos (*)"));
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    host::ShowNamesOnly(dialogo);
    if (host::dialogSink().execModal(dialogo) != QDialog::Accepted ||
        dialogo.selectedFiles().isEmpty())
        return {};
    return dialogo.selectedFiles().constFirst();
}

// Reads the file, shows every row and, once accepted, has the server apply them all or none.
void importarTallas(TFrmRlEmtal& ventana) {
    host::SClientDataSet* lista = ventana.DBQbe1->Dataset();
    // Pending edits are settled first, because the list is refreshed after the import. If they are
    // not saved, nothing is imported.
    if (lista && !host::SavePendingChanges(*lista))
        return;
    const QString archivo = archivoDeTallas(&ventana);
    if (archivo.isEmpty())
        return;
    // Read once, so that the rows are checked against and stored for the same company.
    const int empresa = host::Application()->Tag;
    appserver::AppServer& servidor = ventana.DCOMCnction->Server();
    const QString objeto = ventana.DCOMCnction->ServerName();
    HojaTallas hoja;
    DatosEmpresa datos;
    {
        host::ExportProgress progreso(QStringLiteral("Leyendo el archivo de tallas"), &ventana);
        try {
            hoja = LeerArchivoTallas(archivo, [&](qint64 hecho, qint64 total) {
                // Reading fills the first 90 of 100 steps and leaves the rest for the company
                // data: 500 of 1000 bytes gives 45. An empty file reports a total of 0, which max
                // turns into 1 to avoid dividing by zero.
                progreso.step(int(hecho * 90 / std::max<qint64>(total, 1)), 100);
            });
            datos = LeerDatosEmpresa(servidor, objeto, empresa);
        } catch (const host::EAbort&) {
            // An abort ends the command without a message; any other exception leaves the
            // function.
            return;
        }
    }
    // The sheet and the company data are moved into the dialog, so hoja and datos must not be used
    // after this line.
    TFrmImportarTallas vista(archivo, std::move(hoja), std::move(datos), &ventana);
    if (host::dialogSink().execModal(vista) != QDialog::Accepted)
        return;
    // The first count is the new sizes and the second the changed ones, as the closing message
    // names them.
    const QList<int> cuentas = vista.Cuentas();
    appserver::CallProgress progreso;
    int aplicadas = 0;
    {
        // The server keeps all the rows or none in one transaction. A server that can stop when
        // asked gets a Cancelar, and a bar of how far it is when it tells; otherwise the window
        // only says it is at work.
        QProgressDialog guardando(QStringLiteral("Guardando %1 tallas en una sola transacción...")
                                      .arg(cuentas.at(0) + cuentas.at(1)),
                                  QString(), 0, 0, &ventana);
        guardando.setObjectName(QStringLiteral("dlgGuardandoTallas"));
        guardando.setWindowTitle(QStringLiteral("Importar tallas"));
        guardando.setWindowModality(Qt::WindowModal);
        guardando.setMinimumDuration(0);
        // With automatic reset on, reaching 100 would reset the dialog, hiding it and clearing its
        // cancelled state while the call may still be running.
        guardando.setAutoReset(false);
        guardando.show();
        // Paints the dialog before the call blocks this thread; user input stays queued, so no
        // click acts before the call has begun.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::optional<CursorDeEspera> espera(std::in_place);
        // Being called at all shows that the server supports progress and stopping. The first call
        // therefore swaps the wait cursor for a Cancelar button, and later calls skip that step.
        const auto esperando = [&] {
            if (espera) {
                espera.reset();
                guardando.setCancelButtonText(QStringLiteral("Cancelar"));
            }
            // A total of 0 means not known yet, so the bar stays in its busy state. After that it
            // runs in percent: 30 of 120 gives 25.
            if (const qint64 total = progreso.total; total > 0) {
                guardando.setMaximum(100);
                guardando.setValue(int(progreso.done * 100 / total));
            }
            // User input is let in here, otherwise the click on Cancelar would never reach the
            // dialog.
            QCoreApplication::processEvents();
            if (guardando.wasCanceled())
                progreso.stop = true;
        };
        try {
            aplicadas =
                AplicarImportacion(servidor, objeto, vista.Filas(), empresa, &progreso, esperando);
        } catch (const host::Exception&) {
            // Without a request to stop, the failure is a real one and goes on to the caller.
            // After one it counts as the cancellation, marked by -1 because 0 could be a genuine
            // number of rows.
            if (!progreso.stop)
                throw;
            aplicadas = -1;
        }
    }
    if (lista && lista->Active())
        lista->Refresh();
    if (aplicadas < 0) {
        host::MessageDlg(QStringLiteral("Se canceló la importación; no se guardó ninguna talla."),
                         host::MsgType::Information, host::OK);
        return;
    }
    // Asked to stop too late, the server had already kept every row.
    host::MessageDlg(
        QStringLiteral("%1Se importaron %2 tallas: %3 nuevas y %4 cambios.")
            .arg(progreso.stop ? QStringLiteral("La importación ya había terminado. ") : QString())
            .arg(aplicadas)
            .arg(cuentas.at(0))
            .arg(cuentas.at(1)),
        host::MsgType::Information, host::OK);
}

} // namespace

void AgregarFuncionesTallas(TFrmRlEmtal& ventana) {
    // The menus are found by object name, so they must exist before this function is called and
    // keep these names.
    QMenu* registro = ventana.findChild<QMenu*>(QStringLiteral("Registro1"));
    auto* resumen = new QAction(QStringLiteral("&Resumen de tallas"), &ventana);
    resumen->setObjectName(QStringLiteral("actResumenTallas"));
    resumen->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    resumen->setShortcutContext(Qt::WindowShortcut);
    registro->addSeparator();
    registro->addAction(resumen);
    // The action also belongs to the window itself, so its shortcut does not depend on the menu
    // alone.
    ventana.addAction(resumen);
    // One summary window, brought to the front when it is open.
    auto abierto = std::make_shared<QPointer<TFrmResumenTallas>>();
    // The shared pointer keeps one QPointer alive between triggers. Closing the summary deletes
    // it, which sets the QPointer to null, and the next trigger creates a new window.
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

    QMenu* archivo = ventana.findChild<QMenu*>(QStringLiteral("Archivo1"));
    auto* importar = new QAction(QStringLiteral("&Importar tallas..."), &ventana);
    importar->setObjectName(QStringLiteral("actImportarTallas"));
    archivo->addSeparator();
    archivo->addAction(importar);
    // Exceptions that importarTallas lets through, such as a failed save, end in host::guarded
    // instead of escaping into Qt's event loop.
    QObject::connect(importar, &QAction::triggered, &ventana,
                     [&ventana] { host::guarded([&] { importarTallas(ventana); }); });
}
