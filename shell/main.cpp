// quendal: signs on, loads a module, embeds its window and unloads it at the end.
#include "HostWindow.h"
#include "ModuleLoader.h"
#include "Options.h"
#include "SignOn.h"
#include "StatusPanel.h"

#include "host/core/Application.h"
#include "host/core/Bstr.h"
#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/widgets/QtTranslations.h"
#include "host/widgets/Ugnnorma.h"
#include "host/widgets/WidgetDialogs.h"
#include "host/widgets/files/FileDialogs.h"
#include "host/widgets/report/Report.h"

#include <appserver/LocalTimeZone.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Calls the entry point that fits the text type the module wants and returns the handle of the
// window it gives.
host::module::Handle loadModule(const shell::ModuleExports& exports, const shell::Options& o) {
    // The lambdas below pick these by position, so the order here is the order of the arguments.
    // The array also owns the characters that the wide pointers refer to, so it has to live until
    // the load returns.
    const QString texts[] = {o.protocol, o.alias,   o.server, o.user,
                             o.password, o.company, o.filter, o.clientVersion};
    if (!o.useBstr) {
        auto w = [&](int i) { return reinterpret_cast<const char16_t*>(texts[i].utf16()); };
        return exports.loadW(0, w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7));
    }
    // Each BSTR is owned here and freed after the load has returned or thrown, also when a later
    // conversion throws.
    std::vector<std::unique_ptr<char16_t, decltype(&SysFreeString)>> bstrs;
    for (const QString& text : texts)
        bstrs.emplace_back(host::toBstr(text), &SysFreeString);
    auto b = [&](int i) { return bstrs[std::size_t(i)].get(); };
    return exports.load(0, b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7));
}

// The report of the loaded module: the first report component of the modules its window
// shows reports of.
host::TfrxReport& reportOf(host::module::Handle handle) {
    // The handle is looked up as the id of a widget in this process; the QPointer entries may have
    // become null, so each is tested before its children are searched.
    if (auto* window = qobject_cast<host::TfrmFormaMaestro*>(QWidget::find(WId(handle))))
        for (const QPointer<QObject>& module : window->ModulosReporte())
            if (auto* report = module ? module->findChild<host::TfrxReport*>() : nullptr)
                return *report;
    throw host::Exception(QStringLiteral("El módulo no tiene un reporte"));
}

int run(QApplication& app, const shell::Options& options) {
    shell::signOn(options);
    shell::ModuleLoader loader(options.modulePath);
    const shell::ModuleExports exports = shell::ModuleExports::resolveFrom(loader);

    host::module::Handle handle = 0;
    try {
        handle = loadModule(exports, options);
    } catch (...) {
        // The throw skips the unload at the end of the function, so it is done here, while the
        // loader is still alive.
        exports.unload();
        throw;
    }
    shell::HostWindow window(exports.resize);
    window.embed(handle);
    // The labels go into master windows that already exist, so this has to follow the load.
    shell::showDataLocation(options);
    window.show();

    int status = 0;
    if (!options.screenshot.isEmpty()) {
        // The window has only just been shown; its pending layout and paint events are handled
        // before the picture is taken, since no event loop runs in this case.
        QApplication::processEvents();
        if (!window.picture().save(options.screenshot, "PNG"))
            throw host::Exception(
                QStringLiteral("No se pudo escribir la imagen %1").arg(options.screenshot));
        std::printf("Imagen de la ventana: %s\n",
                    qPrintable(QFileInfo(options.screenshot).absoluteFilePath()));
    }
    if (!options.report.isEmpty()) {
        reportOf(handle).ExportPdf(options.report);
        std::printf("Reporte: %s\n", qPrintable(QFileInfo(options.report).absoluteFilePath()));
    }
    // With a picture or a report asked for, the run ends once they are written and the event loop
    // is never entered.
    if (options.screenshot.isEmpty() && options.report.isEmpty())
        status = app.exec();
    exports.unload();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    appserver::nameLocalTimeZone();
    // The options are read before the QApplication exists because Qt chooses its platform plugin
    // when that object is built.
    const shell::Options options = shell::readCommandLine(argc, argv);
    // A picture or a report needs no screen: without a chosen platform they are drawn off
    // screen, so that they work where no display is.
    if (options.headless() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::nameApplication();
    host::TApplication hostApplication;
    // Installing a translator does not pass its ownership, so this pointer has to stay alive while
    // the program runs.
    const std::unique_ptr<QTranslator> qtTexts = host::spanishQtTranslator();
    if (qtTexts)
        QApplication::installTranslator(qtTexts.get());
    host::installWidgetDialogSink();
    host::ShowNamesOnlyInEveryFileDialog();
    // This comes after the widget sink is installed, as the other order would put the message
    // boxes back.
    if (options.headless())
        host::setDialogSink(nullptr); // nobody is there to answer a message box
    try {
        return run(app, options);
    } catch (const std::exception& error) {
        hostApplication.ShowException(error);
        return 1;
    }
}
