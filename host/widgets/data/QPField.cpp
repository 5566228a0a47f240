/*
 * Opens a lookup through one handler, OnClick, whether the button is clicked or F9 is pressed in
 * the linked edit. The key is caught by an event filter and turned into a click.
 */
#include "host/widgets/data/QPField.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSet.h"
#include "host/widgets/data/Glyphs.h"

#include <QKeyEvent>

namespace host {

TQPField::TQPField(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIcon(glyphs::icon(glyphs::Glyph::Magnifier));
    setIconSize(QSize(16, 16));
    // Tab reaches the button; a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        // Tested at each click, so the handler may be set or replaced after construction.
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
}

void TQPField::SetControl(QWidget* control) {
    // Otherwise the previous edit would keep sending its events through this filter.
    if (control_)
        control_->removeEventFilter(this);
    control_ = control;
    if (control_)
        control_->installEventFilter(this);
}

bool TQPField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && isEnabled()) {
        // Returning true keeps F9 from reaching the edit; when the button is disabled the key
        // passes on as usual.
        click();
        return true;
    }
    return QToolButton::eventFilter(watched, event);
}

} // namespace host
