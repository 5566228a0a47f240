#include "host/widgets/report/PrinterSetup.h"

#include "host/core/Dialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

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
    QPrintDialog dialog(&ReportPrinter(), parent);
    dialog.setWindowTitle(QStringLiteral("Configurar impresora"));
    // The printer and how it prints; the pages and the paper are the report's business.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QStringLiteral("Aceptar"));
    if (dialogSink().execModal(dialog) != QDialog::Accepted)
        return false;
    // Pages chosen for an earlier print do not carry over to the prints of the new printer.
    ReportPrinter().setPrintRange(QPrinter::AllPages);
    return true;
}

TPrinterSetupDialog::TPrinterSetupDialog(QObject* owner) : TComponent(owner) {}

} // namespace host
