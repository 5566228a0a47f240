/*
 * Pushes Qt's wait cursor on construction and pops it on destruction, so instances can nest.
 */
#include "host/widgets/report/WaitCursor.h"

#include <QApplication>

namespace host {

TfrxWaitCursor::TfrxWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TfrxWaitCursor::~TfrxWaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace host
