// An order of a dataset's records other than its own, in which a navigator moves: the rows a
// grid shows while sorted or searched. Only the moves go through it; the dataset keeps its own
// order for everything else.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QObject>

namespace host {

class QUENDAL_WIDGETS_EXPORT TRecordOrder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The order is in use; while it is not, moves follow the dataset's own order.
    virtual bool Active() const = 0;
    // The records in the order, and the place of the current one among them (-1: not there).
    virtual int Count() const = 0;
    virtual int Position() const = 0;
    // Makes the record at `position` current, posting or cancelling an edit first.
    virtual void MoveTo(int position) = 0;
    // Moves `distance` places from the current record, stopping at either end; from outside the
    // order, to its first record.
    void MoveBy(int distance);
    bool AtFirst() const;
    bool AtLast() const;

signals:
    // The order, the records in it or the current record's place changed.
    void Changed();
};

} // namespace host
