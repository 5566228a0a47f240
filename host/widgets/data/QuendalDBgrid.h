// The host's data grid: a table view over a data source's dataset, with its columns, row
// colours, in-place editing and a cursor kept in step with the selection.
#pragma once

#include "host/widgets/data/KeyPress.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QColor>
#include <QString>
#include <QTableView>

#include <deque>
#include <functional>
#include <memory>

namespace host {

class TDataSource;
class TField;
class GridModel;
class GridSortSearch;
class GridDataLink;
class GridDelegate;
class GridShownOrder;
class TRecordOrder;

// One column of the grid; the grid reads these settings whenever it lays its columns out.
struct TColumn {
    QString FieldName;
    // The header text; empty: the field's DisplayLabel.
    QString Title;
    // Pixels; -1: the field's DisplayWidth in characters.
    int Width = -1;
    bool ReadOnly = false;
    // The cells' background; invalid: the row colours.
    QColor Color;
};

class QUENDAL_WIDGETS_EXPORT TQuendalDBgrid : public QTableView {
    Q_OBJECT
public:
    explicit TQuendalDBgrid(QWidget* parent = nullptr);
    ~TQuendalDBgrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    // Explicit columns, in display order; without any, the grid shows every visible field.
    // References stay valid until the column list is cleared; settings changed after adding
    // take effect with the next layout (LayoutColumns, showing, the dataset opening).
    TColumn& AddColumn(const QString& fieldName);
    std::deque<TColumn>& Columns() { return columns_; }
    const std::deque<TColumn>& Columns() const { return columns_; }
    void ClearColumns();
    // Applies the column settings: fields, titles and widths.
    void LayoutColumns();
    // Narrows the widest columns, down to their titles' width, until all of them show within
    // the visible width, and scrolls back to the first column.
    void FitColumnsToView();
    // The number of columns shown and the field of one (null when the dataset has no such
    // field or is closed).
    int VisibleColumnCount() const;
    TField* ColumnField(int column) const;
    // The title and the width in pixels the column shows.
    QString ColumnTitle(int column) const;
    int ColumnWidth(int column) const { return columnWidth(column); }
    // The column shows numbers (right-aligned, exported as numbers).
    bool ColumnNumeric(int column) const;

    // Row colours: ColorFilaA on even, ColorFilaB on odd rows (invalid: the style's), and the
    // current row in ColorFoco.
    QColor ColorFilaA;
    QColor ColorFilaB;
    QColor ColorFoco;
    void SetColorFilaA(const QColor& color);
    void SetColorFilaB(const QColor& color);
    void SetColorFoco(const QColor& color);

    // The field of the current column; null when there is none.
    TField* SelectedField() const;
    int SelectedIndex() const;
    void SetSelectedIndex(int column);

    // In-place editing of the columns that are not read-only (on by default).
    bool Editing() const { return editing_; }
    void SetEditing(bool editing);
    // A cell's in-place editor is open.
    bool EditorMode() const { return state() == EditingState; }

    // Fetches the records of the opening that the dataset has not fetched yet: sorting,
    // searching and exporting need them all. A long fetch shows its progress with Cancel, which
    // raises EAbort.
    void FetchAllRecords();
    // The same, and then the calculated fields of every record, as searching every column and
    // exporting need them; a long calculation shows its progress with Cancel, which raises
    // EAbort.
    void CalculateAllRecords();
    // Display order: sorted by a column, stable, without touching the dataset's order; the
    // current record stays current. Column -1 shows the dataset's order. CycleSort goes
    // ascending, descending, off, as clicking a column's header does.
    void Sort(int column, Qt::SortOrder order);
    void CycleSort(int column);
    int SortColumn() const;
    Qt::SortOrder SortOrder() const;
    // Shows only the records in which some column's text contains `text`, ignoring case and
    // accents; the record being edited or inserted stays shown. When the current record is not
    // among them, the first one shown becomes current. An empty text shows every record.
    void Search(const QString& text);
    const QString& SearchText() const;
    // The rows shown, and the dataset's display row shown in one of them.
    int ShownRowCount() const;
    int ShownRecord(int row) const;
    // The rows as shown, for a navigator to move through while the list is sorted or searched.
    TRecordOrder* ShownOrder() const;

    // Runs for every typed character, Enter as QChar(13), also while a cell is being edited.
    KeyPressEvent OnKeyPress;
    std::function<void(QObject* sender)> OnDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class GridDataLink;
    friend class GridModel;
    friend class GridDelegate;
    friend class GridShownOrder;

    bool columnEditable(int column) const;
    int defaultWidth(int column) const;
    int titleWidth(int column) const;
    int pageRows() const;
    QList<int> rowsShown() const;
    void moveRecords(int distance);
    void moveToRow(int row);
    void keepCurrentShown(int row);
    void scheduleLayout();
    void syncSelection();
    void editingChanged();
    void datasetChanged();
    void rowChanged();
    void scrolled();
    void recordsFetched();
    void scheduleFetchShown();
    void readAllRecords(bool calculated);
    bool needsCalculated(int sortColumn, const QString& search) const;
    void commitEditor();
    bool editorKey(QWidget& editor, QKeyEvent& event);
    void closeOpenEditor();

    std::deque<TColumn> columns_;
    std::unique_ptr<GridDataLink> link_;
    GridModel* model_;
    GridSortSearch* shown_;
    GridShownOrder* order_;
    GridDelegate* delegate_;
    int selectedColumn_ = 0;
    int postedRow_ = -1; // the record just posted, shown whatever the search while current
    bool editing_ = true;
    bool forwardingKey_ = false;
    bool syncing_ = false;
    bool layoutPending_ = false;
    bool fetchingAll_ = false;
    bool fetchPending_ = false;
};

} // namespace host
