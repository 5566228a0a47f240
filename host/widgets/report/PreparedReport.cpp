/*
 * Gives the exports a hashable look for a cell and sorts a line's cells into the report's columns,
 * so that cells with equal looks can share a format.
 */
#include "host/widgets/report/PreparedReport.h"

#include <QHashFunctions>

#include <algorithm>

namespace host {

TfrxCellLook TfrxCellLook::of(const TfrxLogicalCell& cell) {
    return {cell.font,           cell.color.rgb(), cell.fill.rgb(),
            cell.fill.isValid(), cell.framed,      int(cell.alignment)};
}

size_t qHash(const TfrxCellLook& look, size_t seed) {
    return qHashMulti(seed, look.font.family, look.font.size, look.font.bold, look.font.italic,
                      look.color, look.fill, look.filled, look.framed, look.alignment);
}

int TfrxPreparedReport::columnAt(int left) const {
    // A left edge on a column edge belongs to the column it starts: with edges 0, 500, 900, 500
    // gives column 1. The clamp puts 950 in column 1 too.
    const auto after = std::upper_bound(columns.begin(), columns.end(), left);
    return std::clamp(int(after - columns.begin()) - 1, 0, std::max(0, columnCount() - 1));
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
            // Joined texts are no longer one value.
            slot.value = QVariant();
        }
    }
}

} // namespace host
