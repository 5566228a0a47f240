/*
 * Hosts a module's window inside the main window's central area. Size changes flow from the area
 * through the event filter to the module's resize callback, and closing asks the embedded window
 * first. Both do nothing special until embed has succeeded, or once the embedded window is
 * destroyed, as the QPointer is then null.
 */
#include "HostWindow.h"

#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

namespace shell {

HostWindow::HostWindow(host::module::CambiarTamano resize) : resize_(resize), area_(new QWidget) {
    setCentralWidget(area_);
    area_->installEventFilter(this);
}

void HostWindow::embed(host::module::Handle handle) {
    QWidget* window = QWidget::find(static_cast<WId>(handle));
    if (!window)
        throw host::Exception(
            QStringLiteral("El módulo no devolvió una ventana válida (%1)").arg(handle));
    // Read before reparenting, so that the host can take on the module's original size at the end.
    const QSize size = window->size();
    window->setParent(area_, Qt::Widget);
    window->move(0, 0);
    // setParent hides the widget, so it must be shown again.
    window->show();
    embedded_ = window;
    // The host's area never gets smaller than the module's window allows.
    area_->setMinimumSize(window->minimumSize());
    setWindowTitle(window->windowTitle());
    setWindowIcon(window->windowIcon());
    resize(size);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize && embedded_) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        host::guarded([&] { resize_(size.width(), size.height()); });
    }
    // The event is passed on, so the area still handles its own resize.
    return QMainWindow::eventFilter(watched, event);
}

// The module's window decides first: it may keep the user with unsaved changes.
void HostWindow::closeEvent(QCloseEvent* event) {
    if (embedded_ && !embedded_->close()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QImage HostWindow::picture() {
    // With nothing embedded the host window itself is pictured.
    const QImage body = embedded_ ? embedded_->grab().toImage() : grab().toImage();
    const int barHeight = 28;
    QImage image(body.width(), body.height() + barHeight, QImage::Format_RGB32);
    image.fill(palette().window().color());
    QPainter painter(&image);
    painter.fillRect(0, 0, image.width(), barHeight, QColor(0x1f, 0x4e, 0x79));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(8, 0, image.width() - 16, barHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     windowTitle());
    painter.drawImage(0, barHeight, body);
    return image;
}

} // namespace shell
