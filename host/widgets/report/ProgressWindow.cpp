/*
 * Gives feedback during long work: a cursor override tied to an object's lifetime, and a progress
 * dialog whose cancellation leaves the work as an EAbort thrown from step.
 */
#include "host/widgets/report/ProgressWindow.h"

#include "host/core/Exceptions.h"

#include <QApplication>
#include <QProgressDialog>

namespace host {

TfrxWaitCursor::TfrxWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TfrxWaitCursor::~TfrxWaitCursor() {
    QApplication::restoreOverrideCursor();
}

TfrxProgressWindow::TfrxProgressWindow(const QString& caption, QWidget* parent,
                                       std::function<void()> onCancel)
    : onCancel_(std::move(onCancel)) {
    if (!parent)
        return;
    window_ =
        std::make_unique<QProgressDialog>(caption, QStringLiteral("Cancelar"), 0, 100, parent);
    window_->setWindowModality(Qt::WindowModal);
    window_->setMinimumDuration(300);
}

TfrxProgressWindow::~TfrxProgressWindow() = default;

void TfrxProgressWindow::step(int done, int total) {
    if (!window_)
        return;
    // The product is computed in 64 bits so that large counts do not overflow. 3 of 8 gives 37; a
    // total of zero counts as finished.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    // Since shown_ starts at -1, the first step sets the bar even at 0 percent. For a modal dialog
    // setValue also processes events, which is how a click on Cancel gets noticed.
    if (percent != shown_) {
        shown_ = percent;
        window_->setValue(percent);
    }
    if (window_->wasCanceled()) {
        if (onCancel_)
            onCancel_();
        throw EAbort();
    }
}

} // namespace host
