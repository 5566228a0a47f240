#include "host/widgets/data/QuendalDBgrid.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/FetchProgress.h"
#include "host/widgets/data/GridSortSearch.h"
#include "host/widgets/data/RecordOrder.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace host {

namespace {

bool isNumeric(const TField* field) {
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftFloat:
    case ftCurrency:
        return true;
    default:
        return false;
    }
}

// Qt's headers point the arrow down for an ascending order on this desktop; the grid's points
// up (▲ ascending, ▼ descending), as spreadsheets do.
class SortArrowStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != PE_IndicatorHeaderArrow || !header ||
            header->sortIndicator == QStyleOptionHeader::None) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOptionHeader flipped(*header);
        flipped.sortIndicator = header->sortIndicator == QStyleOptionHeader::SortUp
                                    ? QStyleOptionHeader::SortDown
                                    : QStyleOptionHeader::SortUp;
        QProxyStyle::drawPrimitive(element, &flipped, painter, widget);
    }
};

// The row indicator's header: one fixed width, which the view takes as it is instead of
// measuring the header of each of the first and last hundred rows, as it does for a plain header
// at every layout.
class RowIndicatorHeader final : public QHeaderView {
public:
    explicit RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(true);
        setHighlightSections(true);
        setSectionResizeMode(QHeaderView::Fixed);
    }
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }
};

} // namespace

// Tells the grid what its dataset reports.
class GridDataLink final : public TDataLink {
public:
    explicit GridDataLink(TQuendalDBgrid& grid) : grid_(grid) {}

protected:
    // Opening, closing and layout changes may all replace the fields, so the columns are built
    // again rather than refreshed.
    void ActiveChanged() override { grid_.LayoutColumns(); }
    void LayoutChanged() override { grid_.LayoutColumns(); }
    void DataSetChanged() override { grid_.datasetChanged(); }
    void DataSetScrolled(int) override { grid_.scrolled(); }
    void RecordChanged(TField*) override { grid_.rowChanged(); }
    void EditingChanged() override { grid_.editingChanged(); }
    // Sends an open editor's text to its field by way of commitData and GridModel::setData,
    // leaving the editor open.
    void UpdateData() override { grid_.commitEditor(); }
    void RecordsFetched() override { grid_.recordsFetched(); }

public:
    QList<int> RowsShown() const override { return grid_.rowsShown(); }

private:
    TQuendalDBgrid& grid_;
};

// The grid's rows and columns over the dataset's display rows: reading a cell never moves the
// cursor.
class GridModel final : public QAbstractTableModel {
public:
    explicit GridModel(TQuendalDBgrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

    // Takes the columns and the row count afresh.
    void rebuild() {
        beginResetModel();
        shown_.clear();
        TDataSet* data = dataSet();
        // Without configured columns each visible field becomes a column with no settings. With
        // them, the configured list decides, and a name that finds no field keeps its place as an
        // empty column.
        if (grid_.columns_.empty()) {
            for (TField* field : data ? data->Fields() : QList<TField*>()) {
                if (field->Visible())
                    shown_.append({nullptr, field});
            }
        } else {
            // The address of each TColumn is kept, so a change to columns_ has to be followed by a
            // rebuild before the model is read again; AddColumn and ClearColumns do this through
            // LayoutColumns.
            for (const TColumn& column : grid_.columns_)
                shown_.append({&column, data ? data->FindField(column.FieldName) : nullptr});
        }
        rows_ = data ? data->DisplayRowCount() : 0;
        current_ = data ? data->DisplayRow() : -1;
        endResetModel();
    }

    // The records changed: a new row count resets, otherwise every cell is shown again.
    void refreshRows() {
        TDataSet* data = dataSet();
        const int rows = data ? data->DisplayRowCount() : 0;
        current_ = data ? data->DisplayRow() : -1;
        // rows_ is the count the view was last told. Signalling changed cells is enough only while
        // that count still holds; otherwise the view would keep indexes to rows that no longer
        // exist.
        if (rows != rows_) {
            beginResetModel();
            rows_ = rows;
            endResetModel();
        } else if (rows_ > 0 && !shown_.isEmpty()) {
            emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
        }
    }

    // The cursor moved: the rows it left and reached change their colours and marker.
    void moveCurrent() {
        TDataSet* data = dataSet();
        if (!data || data->DisplayRowCount() != rows_) {
            refreshRows();
            return;
        }
        // The old row is needed as well as the new one: moving from row 3 to row 7 repaints 3
        // without its marker and 7 with it. An unchanged row is repainted once.
        const int previous = std::exchange(current_, data->DisplayRow());
        refreshRow(previous);
        if (current_ != previous)
            refreshRow(current_);
    }

    // Records fetched after the last ones held become rows at the end.
    void appendFetched() {
        TDataSet* data = dataSet();
        const int rows = data ? data->DisplayRowCount() : 0;
        // A count that did not grow cannot be told as an insertion, so it takes the general path.
        if (rows <= rows_) {
            refreshRows();
            return;
        }
        // With 1024 rows held and 2048 now available, rows 1024 to 2047 are announced. Unlike a
        // reset, an insertion keeps the view's current index and scroll position.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }

    // The row indicator is repainted rather than announced as changed header data, which would
    // make the view measure its header, and with it lay out the table, again.
    void refreshRow(int row) {
        if (row < 0 || row >= rows_ || shown_.isEmpty())
            return;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        if (const int shownRow = grid_.shown_->viewRow(row); shownRow >= 0) {
            QHeaderView* header = grid_.verticalHeader();
            header->viewport()->update(0, header->sectionViewportPosition(shownRow),
                                       header->viewport()->width(), header->sectionSize(shownRow));
        }
    }

    // Null while the link is inactive, even if a dataset is attached, so callers test the result
    // before using it.
    TDataSet* dataSet() const { return grid_.link_->Active() ? grid_.link_->DataSet() : nullptr; }
    TField* field(int column) const {
        return column >= 0 && column < shown_.size() ? shown_[column].field.data() : nullptr;
    }
    const TColumn* column(int column) const {
        return column >= 0 && column < shown_.size() ? shown_[column].column : nullptr;
    }

    // A table has no child rows, so a valid parent yields zero here and in columnCount.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }

    // The view asks for more rows as it scrolls towards the last ones held.
    bool canFetchMore(const QModelIndex& parent) const override {
        const TDataSet* data = dataSet();
        return !parent.isValid() && data && !data->AllRecordsFetched();
    }
    void fetchMore(const QModelIndex& parent) override {
        // Rows fetched per request. They are not added to the model here: they arrive through the
        // link's RecordsFetched, which leads to appendFetched.
        constexpr int batch = 1024;
        if (TDataSet* data = dataSet(); data && !parent.isValid())
            guarded([&] { data->FetchRecords(batch); });
    }

    QVariant data(const QModelIndex& index, int role) const override {
        TDataSet* data = dataSet();
        const int row = index.row();
        // Checks against the dataset's own count rather than rows_, because the dataset may
        // already have lost rows that the model has not yet been told about.
        if (!index.isValid() || !data || row >= data->DisplayRowCount())
            return {};
        TField* cellField = field(index.column());
        const bool current = row == data->DisplayRow();
        switch (role) {
        case Qt::DisplayRole:
            return cellField ? data->DisplayText(row, cellField) : QString();
        // The editor starts from the field's TextOf the value, while the cell shows DisplayText;
        // the two can differ in formatting.
        case Qt::EditRole:
            return cellField ? cellField->TextOf(data->DisplayValue(row, cellField)) : QString();
        // Hands out the value itself instead of its text, so that numbers can be ordered as 9, 10
        // and not as the texts "10", "9".
        case gridSortRole:
            return cellField ? data->DisplayValue(row, cellField) : QVariant();
        case Qt::TextAlignmentRole:
            return grid_.ColumnNumeric(index.column())
                       ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            return background(row, index.column(), current);
        case Qt::ForegroundRole:
            // Text on the focus colour turns white below lightness 128 and black from 128 up, to
            // stay readable on the colour chosen.
            if (current && grid_.ColorFoco.isValid())
                return QColor(grid_.ColorFoco.lightness() < 128 ? Qt::white : Qt::black);
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return grid_.ColumnTitle(section);
        TDataSet* data = dataSet();
        if (!data || section != data->DisplayRow())
            return QString();
        switch (data->State()) {
        case dsInsert:
            return QStringLiteral("*");
        case dsEdit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B6");
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags result = QAbstractTableModel::flags(index);
        if (index.isValid() && grid_.columnEditable(index.column()))
            result |= Qt::ItemIsEditable;
        return result;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        TField* target = field(index.column());
        if (role != Qt::EditRole || !target)
            return false;
        bool written = false;
        guarded([&] {
            // The dataset has to be in an editing state before a field is written. If Edit
            // refuses, nothing is written and the result is false.
            if (!grid_.link_->Editing() && !grid_.link_->Edit())
                return;
            target->SetAsString(value.toString());
            // Reached only once SetAsString has returned, so a text the field rejects with an
            // exception is not reported as written.
            written = true;
        });
        return written;
    }

private:
    struct Shown {
        const TColumn* column = nullptr;
        // Becomes null by itself when the field is destroyed, so a column can outlive its field
        // until the next rebuild.
        QPointer<TField> field;
    };

    // The focus colour wins on the current row, then the column's own colour, then the alternating
    // row colours; an invalid colour at one level gives way to the next.
    QVariant background(int row, int column, bool current) const {
        if (current && grid_.ColorFoco.isValid())
            return grid_.ColorFoco;
        if (const TColumn* settings = this->column(column); settings && settings->Color.isValid())
            return settings->Color;
        // Rows alternate as shown, sorted or searched, not as the dataset holds them.
        const int shownRow = grid_.shown_->viewRow(row);
        // A record in dataset row 5 shown as row 2 takes ColorFilaA, because 2 is even. A row the
        // search leaves out has no shown position and falls back to its dataset row.
        const QColor& alternate =
            (shownRow < 0 ? row : shownRow) % 2 == 0 ? grid_.ColorFilaA : grid_.ColorFilaB;
        return alternate.isValid() ? QVariant(alternate) : QVariant();
    }

    TQuendalDBgrid& grid_;
    QList<Shown> shown_;
    int rows_ = 0;
    // Kept apart from the dataset's DisplayRow so that moveCurrent still knows which row to
    // repaint after the cursor has left it.
    int current_ = -1; // the row last shown as the current one
};

// The rows in the order the grid shows them, sorted or searched; in use while they differ from
// the dataset's own.
class GridShownOrder final : public TRecordOrder {
public:
    // Connects to shown_ at once, so the grid must have created that object before this one.
    explicit GridShownOrder(TQuendalDBgrid& grid) : TRecordOrder(&grid), grid_(grid) {
        // Sorting, searching and fetched or changed records rebuild the rows shown.
        connect(grid.shown_, &QAbstractItemModel::modelReset, this, &TRecordOrder::Changed);
        connect(grid.shown_, &QAbstractItemModel::rowsInserted, this, &TRecordOrder::Changed);
    }

    bool Active() const override { return !grid_.shown_->Plain(); }
    int Count() const override { return grid_.shown_->rowCount(); }
    // Gives -1 without an open dataset; a current record that the search leaves out has a negative
    // position too.
    int Position() const override {
        const TDataSet* data = grid_.model_->dataSet();
        return data ? grid_.shown_->viewRow(data->DisplayRow()) : -1;
    }
    void MoveTo(int position) override {
        // moveToRow uses the dataset without testing it, so both the position and the dataset are
        // checked here.
        if (const int row = grid_.shown_->sourceRow(position); row >= 0 && grid_.model_->dataSet())
            grid_.moveToRow(row);
    }

private:
    TQuendalDBgrid& grid_;
};

// The in-place editor: a line edit whose keys also pass the grid's OnKeyPress.
class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(TQuendalDBgrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const TField* field = grid_.ColumnField(index.column());
        // The limit is set only for string fields with a positive size: a maximum length of 0
        // would let nothing be typed.
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line && field && field->Size() > 0 &&
            (field->DataType() == ftString || field->DataType() == ftWideString))
            line->setMaxLength(field->Size());
        // Remembered so that the grid can commit or close the editor and recognise its key events.
        editor_ = editor;
        return editor;
    }

    QWidget* openEditor() const { return editor_; }

protected:
    // The editor's keys pass the grid's OnKeyPress before the delegate and the editor see them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type is tested before the cast to QKeyEvent. Returning true ends the key here, so
        // neither the delegate nor the editor handles it.
        if (event->type() == QEvent::KeyPress && watched == editor_ &&
            grid_.editorKey(*editor_, *static_cast<QKeyEvent*>(event)))
            return true;
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    TQuendalDBgrid& grid_;
    // Mutable because Qt declares createEditor const; the QPointer turns null when the view
    // destroys the editor.
    mutable QPointer<QWidget> editor_;
};

TQuendalDBgrid::TQuendalDBgrid(QWidget* parent)
    : QTableView(parent), link_(std::make_unique<GridDataLink>(*this)),
      model_(new GridModel(*this)), shown_(new GridSortSearch(this)),
      order_(new GridShownOrder(*this)), delegate_(new GridDelegate(*this)) {
    shown_->setSourceModel(model_);
    shown_->pinned = [this] {
        const TDataSet* data = model_->dataSet();
        if (!data)
            return -1;
        return data->State() != dsBrowse ? data->DisplayRow() : postedRow_;
    };
    setModel(shown_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setVerticalHeader(new RowIndicatorHeader(this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QChar(0x25B6)) + 10);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    auto* arrows = new SortArrowStyle;
    arrows->setParent(horizontalHeader());
    horizontalHeader()->setStyle(arrows);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([&] { CycleSort(column); }); });
}

TQuendalDBgrid::~TQuendalDBgrid() {
    // The link goes first, so that dataset notifications stop before the members they would use
    // are destroyed.
    link_.reset();
}

TDataSource* TQuendalDBgrid::DataSource() const {
    return link_->DataSource();
}

void TQuendalDBgrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

TColumn& TQuendalDBgrid::AddColumn(const QString& fieldName) {
    TColumn& column = columns_.emplace_back();
    column.FieldName = fieldName;
    // The immediate layout makes the column exist at once; the scheduled one picks up the settings
    // the caller makes through the returned reference. The order matters: LayoutColumns clears
    // layoutPending_, which showEvent needs to find set.
    LayoutColumns();
    scheduleLayout();
    return column;
}

void TQuendalDBgrid::ClearColumns() {
    columns_.clear();
    LayoutColumns();
}

// Settings given right after AddColumn take effect once the event loop runs again.
void TQuendalDBgrid::scheduleLayout() {
    if (layoutPending_)
        return;
    layoutPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { guarded([this] { LayoutColumns(); }); }, Qt::QueuedConnection);
}

void TQuendalDBgrid::LayoutColumns() {
    layoutPending_ = false;
    // An open editor belongs to an index that the rebuild invalidates, so it is closed first.
    closeOpenEditor();
    model_->rebuild();
    for (int column = 0; column < model_->columnCount(); ++column) {
        const TColumn* settings = model_->column(column);
        // Widths are set anew on each layout, so a width the user dragged lasts only until the
        // next one.
        setColumnWidth(column,
                       settings && settings->Width > 0 ? settings->Width : defaultWidth(column));
    }
    syncSelection();
    scheduleFetchShown();
}

int TQuendalDBgrid::defaultWidth(int column) const {
    const TField* field = model_->field(column);
    const int characters = field ? field->DisplayWidth() : 10;
    const int cells = fontMetrics().averageCharWidth() * characters + 8;
    // The wider of content and title wins. With an average character of 7 pixels and a display
    // width of 10, the content needs 78; a title needing 90 makes the column 90.
    return std::max(cells, titleWidth(column));
}

// With room for the sort arrow, which the header draws beside the title of the sorted column.
int TQuendalDBgrid::titleWidth(int column) const {
    const QHeaderView* header = horizontalHeader();
    const int arrow = header->fontMetrics().height() +
                      2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return header->fontMetrics().horizontalAdvance(ColumnTitle(column)) + 12 + arrow;
}

void TQuendalDBgrid::FitColumnsToView() {
    horizontalScrollBar()->setValue(0);
    // The width between the row indicator and a vertical scroll bar, shown or not yet.
    const int visible = contentsRect().width() - verticalHeader()->width() -
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Each pass takes the whole excess from the widest column still wider than its title, stopping
    // at the title's width. With 205 pixels visible, columns of 120 and 110 and titles of 100, the
    // first drops to 100, leaving an excess of 5, and the second then drops to 105. Columns that
    // already fit are left alone, and when none can shrink the rest stays reachable by scrolling.
    for (;;) {
        int total = 0;
        int widest = -1;
        for (int column = 0; column < model_->columnCount(); ++column) {
            total += columnWidth(column);
            if (columnWidth(column) > titleWidth(column) &&
                (widest < 0 || columnWidth(column) > columnWidth(widest)))
                widest = column;
        }
        if (total <= visible || widest < 0)
            return;
        setColumnWidth(widest,
                       std::max(titleWidth(widest), columnWidth(widest) - (total - visible)));
    }
}

bool TQuendalDBgrid::ColumnNumeric(int column) const {
    const TField* field = model_->field(column);
    return field && isNumeric(field);
}

int TQuendalDBgrid::VisibleColumnCount() const {
    return model_->columnCount();
}

TField* TQuendalDBgrid::ColumnField(int column) const {
    return model_->field(column);
}

// The column's own title comes first, then the field's label. The bare field name serves only a
// configured column whose field was not found.
QString TQuendalDBgrid::ColumnTitle(int column) const {
    const TColumn* settings = model_->column(column);
    if (settings && !settings->Title.isEmpty())
        return settings->Title;
    if (const TField* field = model_->field(column))
        return field->DisplayLabel();
    return settings ? settings->FieldName : QString();
}

void TQuendalDBgrid::SetColorFilaA(const QColor& color) {
    ColorFilaA = color;
    viewport()->update();
}

void TQuendalDBgrid::SetColorFilaB(const QColor& color) {
    ColorFilaB = color;
    viewport()->update();
}

void TQuendalDBgrid::SetColorFoco(const QColor& color) {
    ColorFoco = color;
    // The model paints the current row, but the selected cell is drawn with the palette's
    // highlight, so both get the same colour. An invalid colour restores the application's
    // highlight.
    QPalette colours = palette();
    if (color.isValid()) {
        colours.setColor(QPalette::Highlight, color);
        colours.setColor(QPalette::HighlightedText,
                         color.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    } else {
        colours.setColor(QPalette::Highlight, QApplication::palette().color(QPalette::Highlight));
        colours.setColor(QPalette::HighlightedText,
                         QApplication::palette().color(QPalette::HighlightedText));
    }
    setPalette(colours);
    viewport()->update();
}

int TQuendalDBgrid::SelectedIndex() const {
    const int columns = model_->columnCount();
    if (columns == 0)
        return -1;
    // selectedColumn_ may lie outside the present columns, so it is clamped when read: 5 with
    // three columns gives 2.
    return std::clamp(selectedColumn_, 0, columns - 1);
}

void TQuendalDBgrid::SetSelectedIndex(int column) {
    selectedColumn_ = column;
    syncSelection();
}

TField* TQuendalDBgrid::SelectedField() const {
    const int column = SelectedIndex();
    return column >= 0 ? model_->field(column) : nullptr;
}

void TQuendalDBgrid::SetEditing(bool editing) {
    editing_ = editing;
    // Text still in the editor is dropped, not written to the field, because closing does not
    // commit.
    if (!editing)
        closeOpenEditor();
    setEditTriggers(editing ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                            : QAbstractItemView::NoEditTriggers);
}

bool TQuendalDBgrid::columnEditable(int column) const {
    if (!editing_ || !link_->Active())
        return false;
    const TColumn* settings = model_->column(column);
    const TField* field = model_->field(column);
    // Read-only on either the column or the field is enough to block editing, and fields of a kind
    // other than fkData are not editable here.
    return field && !(settings && settings->ReadOnly) && field->FieldKind() == fkData &&
           !field->ReadOnly();
}

// The dataset's display rows that the viewport shows, a row cut at the bottom included, top to
// bottom; none while the grid is not on screen. A current record out of view is where the grid
// is about to scroll to: the top row, or the last whole one. Rows the view does not hold yet
// (the dataset is opening) are the dataset's own while the grid shows its order.
QList<int> TQuendalDBgrid::rowsShown() const {
    const TDataSet* data = model_->dataSet();
    if (!isVisible() || !data)
        return {};
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int count = (viewport()->height() + rowHeight - 1) / rowHeight;
    const bool ownOrder = SortColumn() < 0 && SearchText().isEmpty();
    const auto viewRow = [&](int record) {
        return record < shown_->rowCount() || !ownOrder ? shown_->viewRow(record) : record;
    };
    int top = std::max(0, rowAt(0));
    if (const int current = viewRow(data->DisplayRow()); current >= 0) {
        if (current < top)
            top = current;
        else if (current >= top + pageRows())
            top = current - pageRows() + 1;
    }
    QList<int> rows;
    for (int row = top; row < top + count; ++row) {
        if (row < shown_->rowCount())
            rows.append(shown_->sourceRow(row));
        else if (ownOrder)
            rows.append(row);
    }
    return rows;
}

int TQuendalDBgrid::pageRows() const {
    // The lower bound of 1 avoids dividing by zero, and the one below makes a page at least one
    // row, so the page keys still move in a very low grid. A height of 600 with rows of 22 gives
    // 27.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

// ---- cursor and selection

void TQuendalDBgrid::syncSelection() {
    TDataSet* data = model_->dataSet();
    const int row = data ? data->DisplayRow() : -1;
    const int columns = model_->columnCount();
    // Changing the current index calls currentChanged, which would otherwise treat it as a move by
    // the user and move the dataset in turn.
    syncing_ = true;
    const int shownRow = shown_->viewRow(row);
    if (shownRow >= 0 && columns > 0) {
        const QModelIndex target =
            shown_->index(shownRow, std::clamp(selectedColumn_, 0, columns - 1));
        if (currentIndex() != target)
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    } else if (currentIndex().isValid()) {
        // The cursor's record is not among the rows shown, so no cell may stay current in its
        // place.
        selectionModel()->clear();
    }
    syncing_ = false;
}

// A record just posted stays shown while it stays current, though it may no longer hold the
// text searched: the user sees what was saved. A cancelled insert takes its row away instead.
void TQuendalDBgrid::editingChanged() {
    const TDataSet* data = model_->dataSet();
    // model_ still holds the count from before the change. Posting an insert keeps that count, as
    // the new row was already displayed, while cancelling it lowers the count; this test must
    // therefore run before datasetChanged refreshes the model.
    if (data && data->State() == dsBrowse && data->DisplayRowCount() == model_->rowCount())
        postedRow_ = data->DisplayRow();
    datasetChanged();
}

void TQuendalDBgrid::datasetChanged() {
    closeOpenEditor();
    // After records come or go, the remembered row number may belong to another record. The
    // comparison has to precede refreshRows, which makes the two counts equal.
    if (const TDataSet* data = model_->dataSet();
        !data || data->DisplayRowCount() != model_->rowCount())
        postedRow_ = -1;
    // Read before the refresh, since a model reset loses the current index; keepCurrentShown uses
    // it to stay near the same place.
    const int shownRow = currentIndex().row();
    model_->refreshRows();
    keepCurrentShown(shownRow);
    syncSelection();
    scheduleFetchShown();
}

// Records replaced while sorted or searched (a refresh, another query): the rest are read as
// well, once the dataset has told everyone, so that the order and the search cover them all.
void TQuendalDBgrid::scheduleFetchShown() {
    const TDataSet* data = model_->dataSet();
    if (fetchPending_ || shown_->Plain() || !data || data->AllRecordsFetched())
        return;
    fetchPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fetchPending_ = false;
            if (!shown_->Plain())
                guarded([this] {
                    readAllRecords(needsCalculated(shown_->SortColumn(), shown_->SearchText()));
                    syncSelection();
                });
        },
        Qt::QueuedConnection);
}

void TQuendalDBgrid::scrolled() {
    // The exception for a posted record lasts only while it is current, so it ends as soon as the
    // cursor moves.
    postedRow_ = -1;
    closeOpenEditor();
    model_->moveCurrent();
    syncSelection();
}

void TQuendalDBgrid::recordsFetched() {
    // While every record is fetched the rows are shown once, at the end.
    if (!fetchingAll_)
        model_->appendFetched();
}

void TQuendalDBgrid::rowChanged() {
    if (TDataSet* data = model_->dataSet())
        model_->refreshRow(data->DisplayRow());
}

void TQuendalDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The column is remembered even while syncing_ is set; only the row part below is skipped
    // then.
    if (current.isValid())
        selectedColumn_ = current.column();
    TDataSet* data = model_->dataSet();
    const int row = shown_->sourceRow(current.row());
    if (syncing_ || !current.isValid() || !data || row == data->DisplayRow())
        return;
    guarded([&] { moveToRow(row); });
    // Brings the selection back to the dataset's row if the move failed or ended on another
    // record.
    syncSelection();
}

// Moves the cursor to the record shown in `row`, leaving an edit or insert first.
void TQuendalDBgrid::moveToRow(int row) {
    // Needs an open dataset, which the callers have checked. The row is a display row of the
    // dataset, not a position in the sorted view.
    TDataSet* data = model_->dataSet();
    const int rowsBefore = data->DisplayRowCount();
    const int insertRow = data->State() == dsInsert ? data->DisplayRow() : -1;
    data->CheckBrowseMode();
    // A cancelled insert takes its row away from under the rows after it.
    if (insertRow >= 0 && data->DisplayRowCount() < rowsBefore && row > insertRow)
        --row;
    if (row != data->DisplayRow())
        data->SetRecNo(row + 1);
}

// Moves by rows as shown: in the dataset's order, or in the sorted or searched one.
void TQuendalDBgrid::moveRecords(int distance) {
    if (order_->Active())
        order_->MoveBy(distance);
    else if (TDataSet* data = model_->dataSet())
        data->MoveBy(distance);
}

void TQuendalDBgrid::FetchAllRecords() {
    readAllRecords(false);
}

void TQuendalDBgrid::CalculateAllRecords() {
    readAllRecords(true);
}

// Sorting by a calculated column or searching every column needs the calculated fields of
// every record.
bool TQuendalDBgrid::needsCalculated(int sortColumn, const QString& search) const {
    const TField* field = model_->field(sortColumn);
    return !search.trimmed().isEmpty() || (field && field->FieldKind() != fkData);
}

void TQuendalDBgrid::readAllRecords(bool calculated) {
    TDataSet* data = model_->dataSet();
    // Once: the progress windows let events in while the records come.
    if (!data || fetchingAll_)
        return;
    fetchingAll_ = true;
    // The rows come to the model once, when the fetch ends or is cancelled: sorted or searched,
    // they are ordered and searched once rather than after every batch, and calculated first.
    const auto show = qScopeGuard([this, data] {
        fetchingAll_ = false;
        if (data->DisplayRowCount() > model_->rowCount())
            model_->appendFetched();
    });
    FetchEveryRecord(*data, this);
    if (calculated)
        CalculateEveryRecord(*data, this);
}

void TQuendalDBgrid::Sort(int column, Qt::SortOrder order) {
    if (column >= 0)
        readAllRecords(needsCalculated(column, shown_->SearchText()));
    shown_->Sort(column, order);
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(column, order);
    syncSelection();
}

// Clicks on one column go through ascending, descending and unsorted; a click on another column
// starts again at ascending.
void TQuendalDBgrid::CycleSort(int column) {
    if (column != shown_->SortColumn())
        Sort(column, Qt::AscendingOrder);
    else if (shown_->SortOrder() == Qt::AscendingOrder)
        Sort(column, Qt::DescendingOrder);
    else
        Sort(-1, Qt::AscendingOrder);
}

int TQuendalDBgrid::SortColumn() const {
    return shown_->SortColumn();
}

Qt::SortOrder TQuendalDBgrid::SortOrder() const {
    return shown_->SortOrder();
}

void TQuendalDBgrid::Search(const QString& text) {
    closeOpenEditor();
    if (!text.trimmed().isEmpty())
        CalculateAllRecords();
    postedRow_ = -1;
    shown_->Search(text);
    keepCurrentShown(0);
    syncSelection();
}

// A record browsed but left out by the search (deleted, or no longer holding the text once the
// user moved away) gives way to the one shown in `row`, or to the last one shown.
void TQuendalDBgrid::keepCurrentShown(int row) {
    TDataSet* data = model_->dataSet();
    const int shown = shown_->rowCount();
    // Limited to browsing because moveToRow would end a pending edit or insert. The row is clamped
    // to those shown: 9 with four rows becomes 3, and -1, when no cell was current, becomes 0.
    if (data && data->State() == dsBrowse && shown > 0 && shown_->viewRow(data->DisplayRow()) < 0)
        moveToRow(shown_->sourceRow(std::clamp(row, 0, shown - 1)));
}

const QString& TQuendalDBgrid::SearchText() const {
    return shown_->SearchText();
}

int TQuendalDBgrid::ShownRowCount() const {
    return shown_->rowCount();
}

// Turns a shown position into the dataset's display row, counted from 0, so it is one less than
// the record number.
int TQuendalDBgrid::ShownRecord(int row) const {
    return shown_->sourceRow(row);
}

TRecordOrder* TQuendalDBgrid::ShownOrder() const {
    return order_;
}

// ---- editing

bool TQuendalDBgrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!index.isValid() || !columnEditable(index.column()))
        return QTableView::edit(index, trigger, event);
    // The view also calls edit for triggers that are not enabled; those must not put the dataset
    // into edit mode. AllEditTriggers is what Qt passes when edit is called from code with just an
    // index.
    const bool opens = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (!opens)
        return QTableView::edit(index, trigger, event);
    if (trigger == AnyKeyPressed) {
        // Keys without printable text, such as arrows or function keys, must not start an edit of
        // the record.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key || key->text().isEmpty() || !key->text().front().isPrint())
            return false;
    }
    // The dataset enters edit mode before the editor opens. If it refuses or throws, editing stays
    // false and no editor appears.
    bool editing = link_->Editing();
    if (!editing)
        guarded([&] { editing = link_->Edit(); });
    return editing && QTableView::edit(index, trigger, event);
}

void TQuendalDBgrid::commitEditor() {
    // The state is checked as well as the pointer, since an editor being closed can still exist
    // for a moment until Qt deletes it.
    if (QWidget* editor = delegate_->openEditor(); editor && state() == EditingState)
        emit delegate_->commitData(editor);
}

void TQuendalDBgrid::closeOpenEditor() {
    // Closes without committing, so a caller that wants the text kept has to call commitEditor
    // first.
    if (QWidget* editor = delegate_->openEditor(); editor && state() == EditingState)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---- keys and mouse

void TQuendalDBgrid::keyPressEvent(QKeyEvent* event) {
    guarded([&] {
        // While a cell is edited the keys come from the editor, whose keys the owner saw.
        FilteredKey filtered;
        if (state() != EditingState)
            filtered = filterKeyPress(this, OnKeyPress, *event);
        if (filtered.discarded) {
            event->accept();
            return;
        }
        // From here on the key handled may be the owner's replacement, while acceptance is still
        // reported on the original event.
        QKeyEvent* key = filtered.replacement ? filtered.replacement.get() : event;
        const bool control = key->modifiers() & Qt::ControlModifier;
        TDataSet* data = model_->dataSet();
        switch (key->key()) {
        case Qt::Key_Up:
            // Arrow and page keys move the dataset instead of the view's current cell; the
            // selection follows through the link's notifications.
            moveRecords(-1);
            break;
        case Qt::Key_Down:
            moveRecords(1);
            break;
        case Qt::Key_PageUp:
            moveRecords(-pageRows());
            break;
        case Qt::Key_PageDown:
            moveRecords(pageRows());
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
            // Without Ctrl, Home and End keep the view's own movement between cells. With Ctrl
            // they go to the first or last record, by shown position when sorted or searched.
            if (!control)
                QTableView::keyPressEvent(key);
            else if (order_->Active())
                order_->MoveTo(key->key() == Qt::Key_Home ? 0 : order_->Count() - 1);
            else if (data)
                key->key() == Qt::Key_Home ? data->First() : data->Last();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter opens the editor on an editable cell. Otherwise the event is ignored so that a
            // parent, such as a dialog with a default button, can use it.
            if (state() != EditingState && currentIndex().isValid() &&
                columnEditable(currentIndex().column()))
                edit(currentIndex(), EditKeyPressed, key);
            else
                event->ignore();
            return;
        case Qt::Key_Escape:
            // Left unaccepted so that Escape reaches the parent, for example to close a dialog.
            event->ignore();
            return;
        default:
            // Typing may open the editor and pass this same key on to it. The flag keeps editorKey
            // from running OnKeyPress a second time for a key already filtered.
            forwardingKey_ = true;
            QTableView::keyPressEvent(key);
            forwardingKey_ = false;
            // A replacement is a separate event, so its outcome is copied to the one Qt is waiting
            // on.
            event->setAccepted(key->isAccepted());
            return;
        }
        event->accept();
    });
}

// A key typed into the in-place editor; true when the owner discarded or replaced it.
bool TQuendalDBgrid::editorKey(QWidget& editor, QKeyEvent& event) {
    if (forwardingKey_)
        return false;
    FilteredKey filtered = filterKeyPress(this, OnKeyPress, event);
    if (filtered.discarded)
        return true;
    if (!filtered.replacement)
        return false;
    // The replacement sent to the editor passes the delegate's event filter again; the flag lets
    // it through unfiltered, or it would be replaced over and over.
    forwardingKey_ = true;
    QCoreApplication::sendEvent(&editor, filtered.replacement.get());
    forwardingKey_ = false;
    // The original key is reported as handled because its replacement has already been delivered.
    return true;
}

void TQuendalDBgrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // With a handler set, the view's own double-click handling is skipped entirely.
    if (!OnDblClick) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    guarded([&] { OnDblClick(this); });
    event->accept();
}

void TQuendalDBgrid::showEvent(QShowEvent* event) {
    // If the grid is shown before the queued layout has run, the column settings are applied now,
    // so the first painting already uses them. The queued layout still follows.
    if (layoutPending_)
        guarded([this] { LayoutColumns(); });
    QTableView::showEvent(event);
}

} // namespace host
