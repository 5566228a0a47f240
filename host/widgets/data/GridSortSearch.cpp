/*
 * Stands between a grid and its model and translates row numbers, copying no cells. order_ lists
 * the model's rows in sorted order, shown_ keeps those that pass the search, and viewOf_ is the
 * inverse of shown_. If three rows sort as {1, 2, 0} and row 1 fails the search, shown_ is {2, 0}
 * and viewOf_ is {1, -1, 0}. Sorting must precede filtering, since the filter walks order_.
 * Changes in the model either pass through with translated rows or rebuild these lists inside a
 * model reset.
 */
#include "host/widgets/data/GridSortSearch.h"

#include <QCollator>
#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace host {
namespace {

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Orders values of one column: nulls first, numbers and moments by value, text as a reader
// expects it (ignoring case, digits by number).
class ValueOrder {
public:
    ValueOrder() {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode compares runs of digits as numbers, so "Item 2" comes before "item 10".
        collator_.setNumericMode(true);
    }
    bool less(const QVariant& left, const QVariant& right) const {
        // Two nulls are equal, so neither is less; a null against a value is less. This comes
        // first because a null would otherwise be compared as an empty or zero value.
        if (left.isNull() || right.isNull())
            return left.isNull() && !right.isNull();
        // One text value is enough to compare both as text, which keeps a column of mixed types
        // comparable.
        if (left.typeId() == QMetaType::QString || right.typeId() == QMetaType::QString)
            return collator_.compare(left.toString(), right.toString()) < 0;
        if (left.typeId() == QMetaType::QDateTime)
            return left.toDateTime() < right.toDateTime();
        const QPartialOrdering order = QVariant::compare(left, right);
        return order == QPartialOrdering::Less;
    }

private:
    QCollator collator_;
};

} // namespace

QString searchFolded(const QString& text) {
    // ASCII text has no accents to strip, so it skips the costlier decomposition.
    if (isAscii(text))
        return text.toCaseFolded();
    // Decomposition splits an accented letter into its base and a combining mark, and the loop
    // drops the mark: "Café" becomes "Cafe", then "cafe".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    return bare.toCaseFolded();
}

GridSortSearch::GridSortSearch(QObject* parent) : QAbstractProxyModel(parent) {}

void GridSortSearch::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Without this, signals of the former model would go on altering lists that describe the new
    // one.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
            &GridSortSearch::beginResetModel);
    // The model's reset is passed on as this proxy's own: begun with the model's, ended only once
    // the lists fit the new rows, so views never read stale row numbers.
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::dataChanged, this, &GridSortSearch::sourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &GridSortSearch::sourceHeaderChanged);
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsInserted(first, last); });
    rebuild();
    endResetModel();
}

void GridSortSearch::Sort(int column, Qt::SortOrder order) {
    reset([&] {
        sortColumn_ = column;
        sortOrder_ = order;
        sortRows();
        filterRows();
    });
}

void GridSortSearch::Search(const QString& text) {
    reset([&] {
        searchText_ = text;
        // Only the needle is trimmed and folded; searchText_ keeps what was typed. The sorted
        // order still holds, so filtering alone is enough.
        needle_ = searchFolded(text.trimmed());
        filterRows();
    });
}

void GridSortSearch::reset(const std::function<void()>& change) {
    // Any change to the row lists outside an insertion must run between these two calls, or
    // attached views keep indexes to rows that have moved.
    beginResetModel();
    change();
    endResetModel();
}

// The model's rows changed: sorted and searched afresh, texts read again when searched.
void GridSortSearch::rebuild() {
    // Emits no signals itself, so callers have to wrap it in a reset.
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    haystacks_.assign(rows, QString());
    haystackReady_.assign(rows, false);
    sortRows();
    filterRows();
}

void GridSortSearch::sortRows() {
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    order_.resize(rows);
    // Starting from the model's order makes that the tie-break of the stable sort, and the final
    // result when no valid column is chosen.
    std::iota(order_.begin(), order_.end(), 0);
    if (sortColumn_ < 0 || sortColumn_ >= columnCount())
        return;
    // Keys are read once per row, since the sort compares each row many times.
    std::vector<QVariant> keys(rows);
    for (int row = 0; row < rows; ++row)
        keys[row] = sourceModel()->index(row, sortColumn_).data(gridSortRole);
    const ValueOrder order;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    std::stable_sort(order_.begin(), order_.end(), [&](int left, int right) {
        // Descending swaps the operands rather than reversing the result, so equal rows stay in
        // the model's order; nulls then come last.
        return descending ? order.less(keys[right], keys[left])
                          : order.less(keys[left], keys[right]);
    });
}

void GridSortSearch::filterRows() {
    // pinned gives a row of the model, not a shown row, and -1 matches none. It is asked once per
    // filtering, so a later change of the pinned row takes effect at the next one.
    const int kept = pinned ? pinned() : -1;
    shown_.clear();
    if (needle_.isEmpty()) {
        shown_ = order_;
    } else {
        for (const int row : order_)
            if (row == kept || haystack(row).contains(needle_))
                shown_.push_back(row);
    }
    // Rows that the search hides keep -1, which viewRow returns as "not shown".
    viewOf_.assign(order_.size(), -1);
    for (std::size_t i = 0; i < shown_.size(); ++i)
        viewOf_[shown_[i]] = int(i);
}

const QString& GridSortSearch::haystack(int row) {
    // A separate flag is needed because an empty text is a valid cached result for a row of empty
    // cells.
    if (!haystackReady_[row]) {
        QString text;
        for (int column = 0; column < columnCount(); ++column) {
            // The line break keeps a match inside one cell: with "ab" and "cd" side by side,
            // searching "bc" finds nothing.
            if (column > 0)
                text += QLatin1Char('\n');
            text += searchFolded(sourceModel()->index(row, column).data().toString());
        }
        haystacks_[row] = std::move(text);
        haystackReady_[row] = true;
    }
    return haystacks_[row];
}

// Cells shown again: their texts are read anew; while sorted or searching, a change of many
// rows may reorder them all.
void GridSortSearch::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        if (row >= 0 && row < int(haystackReady_.size()))
            haystackReady_[row] = false;
    // Row numbers are the same on both sides here, so the range passes on unchanged.
    if (Plain()) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    if (topLeft.row() != bottomRight.row()) {
        reset([this] {
            sortRows();
            filterRows();
        });
        return;
    }
    // Only a single changed row gets this far. It is repainted where it stands, even if its new
    // value would sort elsewhere or no longer match, until the next sort, search or rebuild.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int shownRow = viewRow(row);
        if (shownRow >= 0)
            emit dataChanged(index(shownRow, topLeft.column()),
                             index(shownRow, bottomRight.column()), roles);
    }
}

void GridSortSearch::sourceHeaderChanged(Qt::Orientation orientation, int first, int last) {
    if (orientation == Qt::Horizontal) {
        emit headerDataChanged(orientation, first, last);
        return;
    }
    if (Plain()) {
        emit headerDataChanged(orientation, first, last);
        return;
    }
    // Neighbouring rows of the model may be far apart once sorted, so each shown one is announced
    // alone.
    for (int row = first; row <= last; ++row)
        if (const int shownRow = viewRow(row); shownRow >= 0)
            emit headerDataChanged(orientation, shownRow, shownRow);
}

// Rows fetched at the end: shown after the others in the model's order, sorted and searched
// anew otherwise.
void GridSortSearch::sourceRowsInserted(int first, int last) {
    // Appending works only if the new rows directly follow the known ones: with 100 rows known,
    // first must be 100.
    if (!Plain() || first != int(order_.size())) {
        reset([this] { rebuild(); });
        return;
    }
    // The model has already grown, but rowCount here reads shown_, so views still see the old
    // count until the loop runs. All five lists must grow together.
    beginInsertRows({}, first, last);
    for (int row = first; row <= last; ++row) {
        order_.push_back(row);
        shown_.push_back(row);
        viewOf_.push_back(row);
        haystacks_.emplace_back();
        haystackReady_.push_back(false);
    }
    endInsertRows();
}

bool GridSortSearch::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && sourceModel() && sourceModel()->canFetchMore({});
}

void GridSortSearch::fetchMore(const QModelIndex& parent) {
    // Rows fetched this way come back through the model's rowsInserted signal, which updates the
    // lists.
    if (!parent.isValid() && sourceModel())
        sourceModel()->fetchMore({});
}

int GridSortSearch::sourceRow(int row) const {
    return row >= 0 && row < int(shown_.size()) ? shown_[row] : -1;
}

int GridSortSearch::viewRow(int sourceRow) const {
    return sourceRow >= 0 && sourceRow < int(viewOf_.size()) ? viewOf_[sourceRow] : -1;
}

QModelIndex GridSortSearch::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    return sourceModel()->index(sourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex GridSortSearch::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid())
        return {};
    const int row = viewRow(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

QModelIndex GridSortSearch::index(int row, int column, const QModelIndex& parent) const {
    // Out-of-range positions give an invalid index, so callers need no range check of their own.
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GridSortSearch::parent(const QModelIndex&) const {
    return {};
}

int GridSortSearch::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

int GridSortSearch::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

} // namespace host
