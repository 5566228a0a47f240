/*
 * Moves and end tests worked out from the subclass's Count, Position and MoveTo; an empty order
 * counts as being at both ends.
 */
#include "host/widgets/data/RecordOrder.h"

#include <algorithm>

namespace host {

void TRecordOrder::MoveBy(int distance) {
    const int count = Count();
    if (count == 0)
        return;
    const int from = Position();
    MoveTo(from < 0 ? 0 : std::clamp(from + distance, 0, count - 1));
}

bool TRecordOrder::AtFirst() const {
    return Count() == 0 || Position() == 0;
}

bool TRecordOrder::AtLast() const {
    return Count() == 0 || Position() == Count() - 1;
}

} // namespace host
