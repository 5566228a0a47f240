// The host's main window: embeds a module's window by its native handle and resizes it.
#pragma once

#include "ModuleLoader.h"

#include <QMainWindow>
#include <QPointer>

namespace shell {

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(host::module::CambiarTamano resize);

    // Takes the window with this handle into the host's client area; throws host::Exception
    // when the handle names no window of this process.
    void embed(host::module::Handle handle);

    // A picture of the embedded window under a title bar with its caption.
    QImage picture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    host::module::CambiarTamano resize_;
    QWidget* area_;
    QPointer<QWidget> embedded_;
};

} // namespace shell
