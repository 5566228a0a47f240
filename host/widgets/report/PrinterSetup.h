// The printer the reports print on, and the printer set-up dialog that configures it.
#pragma once

#include "host/core/Component.h"
#include "host/widgets/quendal_widgets_export.h"

class QPrinter;
class QWidget;

namespace host {

// One printer for every report of the process, at first the system's default printer; the
// set-up and print dialogs change it for the reports that follow.
QUENDAL_WIDGETS_EXPORT QPrinter& ReportPrinter();

// Runs the printer set-up (the print dialog choosing the printer and its options, without the
// pages to print) on the report printer through the dialog sink; true when the user accepted
// it. The choice is the printer of the prints that follow; a report keeps its own paper.
QUENDAL_WIDGETS_EXPORT bool ExecutePrinterSetup(QWidget* parent = nullptr);

class QUENDAL_WIDGETS_EXPORT TPrinterSetupDialog : public TComponent {
    Q_OBJECT
public:
    explicit TPrinterSetupDialog(QObject* owner = nullptr);

    bool Execute() { return ExecutePrinterSetup(); }
};

} // namespace host
