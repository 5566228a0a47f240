#include "host/widgets/report/PreparedReport.h"

#include <algorithm>

namespace host {

int TfrxPreparedReport::columnAt(int left) const {
    const auto after = std::upper_bound(columns.begin(), columns.end(), left);
    return std::clamp(int(after - columns.begin()) - 1, 0, std::max(0, columnCount() - 1));
}

QList<TfrxLogicalCell> TfrxPreparedReport::cellsByColumn(const TfrxLogicalLine& line) const {
    QList<TfrxLogicalCell> result;
    cellsByColumn(line, result);
    return result;
}

void TfrxPreparedReport::cellsByColumn(const TfrxLogicalLine& line,
                                       QList<TfrxLogicalCell>& result) const {
    result.fill(TfrxLogicalCell(), std::max(0, columnCount()));
    if (result.isEmpty())
        return;
    for (const TfrxLogicalCell& cell : line.cells) {
        TfrxLogicalCell& slot = result[columnAt(cell.left)];
        if (slot.object.isEmpty()) {
            slot = cell;
        } else {
            slot.text += u' ' + cell.text;
            slot.value = QVariant();
        }
    }
}

} // namespace host
