// A desktop for the lock tests: the module's window, offscreen, on the SQLite file named on the
// command line, driven by one command a line on standard input, answering one line each:
//   dialogs [DIR] shows every file dialog of the window, on DIR when given (else where it
//                 opens), then cancels it: "dialogos N"
//   save VALUE    stores VALUE in CAS_CONT of the first record: "guardado" or "conflicto"
// It starts by answering "listo COD_EMPL COD_PREN" with the key of the first record.
#include "DRlEmtal.h"
#include "UCrearPrograma.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"
#include "host/widgets/ConflictoRegistro.h"
#include "host/widgets/files/FileDialogs.h"
#include "host/widgets/report/PreviewForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Plays the user: file dialogs are shown on one folder long enough to list it and cancelled,
// the report preview tries each of its file commands, a conflict is left unresolved.
class User final : public host::DialogSink {
public:
    int messageBox(const QString&, host::MsgType, int buttons) override {
        return buttons & host::No ? host::No : host::OK;
    }
    int execModal(QObject& object) override {
        if (auto* files = qobject_cast<QFileDialog*>(&object)) {
            if (!folder.isEmpty())
                files->setDirectory(folder);
            files->show();
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 500)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            files->hide();
            ++fileDialogs;
        } else if (auto* preview = qobject_cast<host::TfrxPreviewForm*>(&object)) {
            for (QAction* command : QList<QAction*>{preview->actAbrir, preview->actGuardar} +
                                        preview->actExportar + preview->actExportacionRapida)
                command->trigger();
        } else if (qobject_cast<host::TfrmConflictoRegistro*>(&object)) {
            conflict = true;
        }
        return QDialog::Rejected;
    }

    QString folder;
    int fileDialogs = 0;
    bool conflict = false;
};

host::SClientDataSet* assignments() {
    return DtmRlEmtal->QryRlEmtal;
}
const QString kKey = QStringLiteral("COD_EMPL;COD_PREN");

void answer(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void showEveryFileDialog(User& user, const QString& folder) {
    user.folder = folder;
    user.fileDialogs = 0;
    for (const char* command : {"actExportarCsv", "actExportarXlsx"})
        FrmRlEmtal->findChild<QAction*>(QString::fromLatin1(command))->trigger();
    FrmRlEmtal->spbPreview->click();
    // A dialog of Qt's own making, as the print dialog opens for its output file.
    QTimer::singleShot(500, [&user] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++user.fileDialogs;
            files->reject();
        }
    });
    QFileDialog::getSaveFileName(nullptr, QStringLiteral("Imprimir en un archivo"),
                                 user.folder.isEmpty() ? QDir::homePath() + u"/Documents"_qs
                                                       : user.folder);
    answer(QStringLiteral("dialogos %1").arg(user.fileDialogs));
}

void save(User& user, const QVariantList& key, int value) {
    if (!assignments()->Locate(kKey, key))
        return answer(QStringLiteral("falta el registro"));
    user.conflict = false;
    try {
        assignments()->Edit();
        assignments()->FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(value);
        assignments()->Post();
        answer(QStringLiteral("guardado"));
    } catch (const host::Exception& error) {
        assignments()->Cancel();
        answer(user.conflict ? QStringLiteral("conflicto")
                             : QStringLiteral("error ") + error.message());
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    host::TApplication hostApplication;
    host::ShowNamesOnlyInEveryFileDialog(); // as the desktop does
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s BASE USUARIO\n", argv[0]);
        return 2;
    }
    auto server = std::make_shared<appserver::LocalAppServer>(QString::fromLocal8Bit(argv[1]));
    gStCodiUsua = QString::fromLocal8Bit(argv[2]);
    server->signOn({gStCodiUsua, {}, 1});
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    gStProtocolo = QStringLiteral("local");
    gStCodiEmpr = QStringLiteral("1");
    gStTipoUsuario = QStringLiteral("A");
    hostApplication.Tag = 1;
    User user;
    host::setDialogSink(&user);
    CrearFormas();
    FrmRlEmtal->show();
    QApplication::processEvents();
    assignments()->First();
    const QVariantList key{assignments()->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat(),
                           assignments()->FieldByName(QStringLiteral("COD_PREN"))->AsFloat()};
    answer(QStringLiteral("listo %1 %2")
               .arg(QString::number(key[0].toDouble(), 'f', 0),
                    QString::number(key[1].toDouble(), 'f', 0)));

    for (std::string line; std::getline(std::cin, line);) {
        const QString command = QString::fromStdString(line);
        const QString argument = command.section(u' ', 1);
        if (command.section(u' ', 0, 0) == QLatin1String("dialogs"))
            showEveryFileDialog(user, argument);
        else if (command.startsWith(QLatin1String("save ")))
            save(user, key, argument.toInt());
        QApplication::processEvents();
    }
    DescargarModulo();
    host::setDialogSink(nullptr);
    return 0;
}
