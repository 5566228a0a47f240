// The bursts of cursor moves that data sources hold back from their controls.
#include "host/core/data/ScrollBursts.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/DataSource.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace host {

// The application owns the object; when it is deleted the QPointer turns null, and a later
// application gets a new one.
ScrollBursts* ScrollBursts::instance() {
    static QPointer<ScrollBursts> bursts;
    QCoreApplication* application = QCoreApplication::instance();
    if (!bursts && application)
        bursts = new ScrollBursts(application);
    return bursts;
}

ScrollBursts::ScrollBursts(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

void ScrollBursts::started(TDataSource& source) {
    sources_.append(&source);
    // One queued end serves all bursts started before it runs.
    if (std::exchange(endPosted_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the bursts end, so that one started meanwhile queues an end of its
            // own.
            endPosted_ = false;
            endAll();
        },
        Qt::QueuedConnection);
}

void ScrollBursts::endAll() {
    // The list is emptied first: a burst started during the loop joins the new list and leaves
    // this one unchanged.
    const QList<QPointer<TDataSource>> sources = std::exchange(sources_, {});
    for (const QPointer<TDataSource>& source : sources) {
        if (source)
            guarded([&] { source->endScrollBurst(); });
    }
}

bool ScrollBursts::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // Qt sends this before it tries shortcuts, so the controls are current when a shortcut acts.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (!sources_.isEmpty())
            endAll();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace host
