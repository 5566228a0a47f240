#include "host/widgets/report/PrinterSetup.h"

#include "host/core/Dialogs.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>

namespace host {

namespace {

// Keeps the printer with the application object, so that it goes before the application.
class PrinterHolder : public QObject {
public:
    using QObject::QObject;
    QPrinter printer{QPrinter::HighResolution};
};

} // namespace

QPrinter& ReportPrinter() {
    static QPointer<PrinterHolder> holder;
    if (!holder)
        holder = new PrinterHolder(QCoreApplication::instance());
    return holder->printer;
}

bool ExecutePrinterSetup(QWidget* parent) {
    QPageSetupDialog dialog(&ReportPrinter(), parent);
    return dialogSink().execModal(dialog) == QDialog::Accepted;
}

TPrinterSetupDialog::TPrinterSetupDialog(QObject* owner) : TComponent(owner) {}

} // namespace host
