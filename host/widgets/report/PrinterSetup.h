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

// Runs the page set-up dialog of the report printer through the dialog sink; true when the
// user accepted it. A report keeps its own paper whatever the dialog sets.
QUENDAL_WIDGETS_EXPORT bool ExecutePrinterSetup(QWidget* parent = nullptr);

class QUENDAL_WIDGETS_EXPORT TPrinterSetupDialog : public TComponent {
    Q_OBJECT
public:
    explicit TPrinterSetupDialog(QObject* owner = nullptr);

    bool Execute() { return ExecutePrinterSetup(); }
};

} // namespace host
