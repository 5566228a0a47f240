// When the grid shows the moves of its dataset's cursor.
#include "GridMoves.h"

#include "host/core/ErrorReport.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace host {

namespace {
// More than any one command makes: the moves a key or a click causes are all shown at once.
constexpr int kShownAtOnce = 16;
} // namespace

GridMoves::GridMoves(QObject* parent, std::function<void()> show)
    : QObject(parent), show_(std::move(show)) {
    QCoreApplication::instance()->installEventFilter(this);
}

GridMoves::~GridMoves() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void GridMoves::moved() {
    if (++movesInBurst_ <= kShownAtOnce)
        show_();
    else
        pending_ = true;
    endBurstLater();
}

void GridMoves::flush() {
    if (std::exchange(pending_, false))
        show_();
}

void GridMoves::endBurstLater() {
    if (std::exchange(endPosted_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            endPosted_ = false;
            movesInBurst_ = 0;
            guarded([this] { flush(); });
        },
        Qt::QueuedConnection);
}

// Input ends a burst: what it does next is shown at once.
bool GridMoves::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        movesInBurst_ = 0;
        guarded([this] { flush(); });
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace host
