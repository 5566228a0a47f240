// The grid's rows as shown: its model's rows sorted by one column and narrowed to those that
// contain a search text, leaving the dataset's own order untouched.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QAbstractProxyModel>
#include <QString>

#include <functional>
#include <vector>

namespace host {

// The role under which the grid's model gives a cell's value for sorting.
inline constexpr int gridSortRole = Qt::UserRole + 1;

// Text as the search compares it: without accents and case ("MUÑOZ" and "munoz" are alike).
QUENDAL_WIDGETS_EXPORT QString searchFolded(const QString& text);

class GridSortSearch final : public QAbstractProxyModel {
public:
    explicit GridSortSearch(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // Sorts by the values of `column`, stable, nulls first; column -1 shows the model's order.
    void Sort(int column, Qt::SortOrder order);
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    // Shows only the rows in which some column's text contains `text`, ignoring case and
    // accents; an empty text shows every row. The row that `pinned` names is shown whatever it
    // holds (the record being edited or inserted).
    void Search(const QString& text);
    const QString& SearchText() const { return searchText_; }
    std::function<int()> pinned;

    // Rows shown, and the model's row of a row shown and back (-1: not shown).
    int sourceRow(int row) const;
    int viewRow(int sourceRow) const;
    // Neither sorted nor searching: rows are shown as the model has them.
    bool Plain() const { return sortColumn_ < 0 && searchText_.isEmpty(); }

    // Rows still to fetch are the model's to fetch.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

private:
    void rebuild();
    void sortRows();
    void filterRows();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void sourceHeaderChanged(Qt::Orientation orientation, int first, int last);
    void sourceRowsInserted(int first, int last);
    void reset(const std::function<void()>& change);
    const QString& haystack(int sourceRow);

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString searchText_;
    QString needle_;
    std::vector<int> order_; // the model's rows in sorted order
    std::vector<int> shown_; // the rows of order_ that pass the search
    std::vector<int> viewOf_;
    // Each row's folded texts, joined by line breaks; built as the search first needs them.
    std::vector<QString> haystacks_;
    std::vector<bool> haystackReady_;
};

} // namespace host
