/*
 * Checks how a grid and its dataset act on each other through a data source: titles and colours,
 * sorting, repainting, keys and clicks, and the fetching of rows as they come into sight. GridTest
 * opens its dataset in SetUp but leaves the binding to each test, which can then set widths or
 * reset counters at the right moment; NumbersGrid binds and shows its grid at once. Records count
 * from 1 and rows from 0, so record 4 is row 3 while the list is in the dataset's order. Some
 * effects show only after events have run, and the tests process events before checking them.
 */
#include "WidgetFixture.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/Fields.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTest>

using namespace host;

namespace {

// Adds a field of class F to the dataset and returns it for further settings such as its size.
// Each caller does this before opening the dataset, and the order of the calls is the order in
// which a grid without columns shows the fields.
template <class F>
F* addField(TDataSet& dataSet, const QString& name, const QString& label,
            TFieldKind kind = fkData) {
    auto* field = new F(&dataSet);
    field->SetFieldName(name);
    field->SetDisplayLabel(label);
    field->SetFieldKind(kind);
    field->SetDataSet(&dataSet);
    return field;
}

// The assignments of company 1 with two calculated names, in a grid of 700 x 300 pixels.
class GridTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        assignments = assignmentsOfCompanyOne();
        // The company code is hidden so that a grid without columns of its own leaves it out.
        addField<TSmallintField>(*assignments, "COD_EMPR", "Empresa")->SetVisible(false);
        applicant = addField<TFloatField>(*assignments, "COD_EMPL", "Identificación");
        garment = addField<TFloatField>(*assignments, "COD_PREN", "Prenda");
        addField<TStringField>(*assignments, "ACT_USUA", "Usuario")->SetSize(8);
        name = addField<TWideStringField>(*assignments, "DtfNomEmpleado", "Nombres", fkCalculated);
        addField<TWideStringField>(*assignments, "DtfNomPrenda", "Nombre Prenda", fkCalculated);
        // Counts each calculation, which lets the painting tests tell how many rows were really
        // computed. An applicant 12 gets the name Postulante 12; the garment's name is never given
        // a value.
        assignments->OnCalcFields = [this](TDataSet*) {
            ++calculations;
            name->SetAsString("Postulante " + applicant->AsString());
        };
        // Counts cursor moves, so a test can prove that painting caused none.
        assignments->AfterScroll = [this](TDataSet*) { ++scrolls; };
        assignments->Open();
        source.SetDataSet(assignments.get());
        grid.resize(700, 300);
    }

    // The master window's four columns.
    void addColumns() {
        // The tests address these columns by number: 0 is the applicant, 1 the read-only name, 2
        // the garment and 3 the user. This differs from the order of the fields, where the garment
        // comes second.
        grid.AddColumn("COD_EMPL");
        TColumn& names = grid.AddColumn("DtfNomEmpleado");
        names.Width = 280;
        names.ReadOnly = true;
        names.Color = QColor(233, 233, 233);
        grid.AddColumn("COD_PREN");
        grid.AddColumn("ACT_USUA").Title = "Usuario actual";
    }

    // Read from the model, not from the drawn header, so it needs neither a shown grid nor a
    // layout.
    QStringList titles() const {
        QStringList result;
        for (int column = 0; column < grid.model()->columnCount(); ++column)
            result << grid.model()->headerData(column, Qt::Horizontal).toString();
        return result;
    }

    QColor background(int row, int column) const {
        return grid.model()->index(row, column).data(Qt::BackgroundRole).value<QColor>();
    }

    // Takes the cell's rectangle in viewport coordinates, so the click goes to the viewport and
    // not to the grid itself. The grid must be shown and laid out first and the row must be in
    // view.
    void click(int row, int column) {
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Members are destroyed in reverse order: the grid goes first, then the data source, and the
    // dataset they both reach goes last.
    std::unique_ptr<SClientDataSet> assignments;
    TField* applicant = nullptr;
    TField* garment = nullptr;
    TField* name = nullptr;
    int calculations = 0;
    int scrolls = 0;
    TDataSource source;
    TQuendalDBgrid grid;
};

TEST_F(GridTest, ColumnsTakeTitlesWidthsAndSettingsFromTheirFields) {
    // The widths are set on the fields before the grid is bound. Neither the applicant nor the
    // garment column sets a width of its own, so 20 characters against 4 must show in the column
    // widths.
    applicant->SetDisplayWidth(20);
    garment->SetDisplayWidth(4);
    grid.SetDataSource(&source);
    addColumns();
    QApplication::processEvents(); // settings given after AddColumn apply with the next layout
    EXPECT_EQ(titles(), (QStringList{"Identificación", "Nombres", "Prenda", "Usuario actual"}));
    // The column's own width of 280 stands, whatever its field asks for.
    EXPECT_EQ(grid.ColumnWidth(1), 280);
    EXPECT_GE(grid.ColumnWidth(0), 20 * grid.fontMetrics().averageCharWidth());
    EXPECT_GT(grid.ColumnWidth(0), grid.ColumnWidth(2));
    EXPECT_EQ(grid.model()->rowCount(), assignments->RecordCount());
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), applicant->DisplayText());
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "Postulante " + applicant->AsString());

    const auto editable = [&](int column) {
        return grid.model()->flags(grid.model()->index(0, column)).testFlag(Qt::ItemIsEditable);
    };
    EXPECT_TRUE(editable(0));
    EXPECT_FALSE(editable(1)); // read-only column
    // Switching editing off for the grid overrides a column that was editable a moment ago.
    grid.SetEditing(false);
    EXPECT_FALSE(editable(0));

    // A field that the dataset does not have leaves an empty column titled by its name.
    grid.ClearColumns();
    grid.AddColumn("NO_EXISTE");
    EXPECT_EQ(titles(), QStringList{"NO_EXISTE"});
    // A missing field must not fail the call: the column stays and its field is null.
    EXPECT_EQ(grid.ColumnField(0), nullptr);
}

// The header's section of a column as the style lays it out with a sort arrow.
QStyleOptionHeader sortedSection(const QHeaderView& header, int column) {
    // Asking the style with a sort indicator set makes it reserve the arrow's room in the label's
    // rectangle. The direction given here does not affect the arrow drawn, which comes from the
    // header itself.
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.rect = QRect(header.sectionViewportPosition(column), 0, header.sectionSize(column),
                        header.height());
    option.text = header.model()->headerData(column, Qt::Horizontal).toString();
    option.section = column;
    option.sortIndicator = QStyleOptionHeader::SortDown;
    return option;
}

TEST_F(GridTest, TheSortArrowPointsUpForAscendingAndLeavesTheTitleWhole) {
    addColumns();
    grid.show();
    QApplication::processEvents();
    QHeaderView& header = *grid.horizontalHeader();
    const QStyleOptionHeader option = sortedSection(header, 0);
    // The label's rectangle, with the arrow's room already taken off, must still be as wide as the
    // title's text.
    EXPECT_GE(header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header).width(),
              header.fontMetrics().horizontalAdvance(QStringLiteral("Identificación")));
    // The arrow's dark pixels: an arrow pointing up has more of them in its lower half.
    const auto lowerHeavier = [&] {
        QApplication::processEvents();
        const QImage image = header.grab().toImage();
        const QStyleOptionHeader shown = sortedSection(header, 0);
        // The arrow stands at the right end of the section.
        const int room = header.fontMetrics().height();
        // A strip as wide as the font is high, 2 pixels in from the right edge. For a section
        // ending at x = 199 and a font 16 pixels high it covers x from 181 to 196.
        const QRect arrow(shown.rect.right() - room - 2, 1, room, image.height() - 2);
        // The background is sampled just inside the section's left edge and not assumed, since its
        // colour depends on the style and the palette.
        const QRgb background = image.pixel(shown.rect.left() + 3, image.height() / 2);
        int upper = 0;
        int lower = 0;
        // A pixel counts when it is more than 60 grey levels darker than the background: on a
        // background of 240, anything below 180. The middle row falls to the lower half.
        for (int y = arrow.top(); y <= arrow.bottom(); ++y)
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                if (qGray(image.pixel(x, y)) < qGray(background) - 60)
                    ++(y < arrow.center().y() ? upper : lower);
        // Without this check a header with no arrow would compare 0 with 0, return false and pass
        // as a descending arrow.
        EXPECT_GT(upper + lower, 4) << "no arrow drawn";
        return lower > upper;
    };
    grid.Sort(0, Qt::AscendingOrder);
    EXPECT_TRUE(lowerHeavier()) << "ascending: ▲";
    grid.Sort(0, Qt::DescendingOrder);
    EXPECT_FALSE(lowerHeavier()) << "descending: ▼";
}

TEST_F(GridTest, WithoutColumnsEveryVisibleFieldIsShown) {
    grid.SetDataSource(&source);
    // The visible fields come in the order they were added, calculated ones included, under their
    // display labels.
    EXPECT_EQ(titles(),
              (QStringList{"Identificación", "Prenda", "Usuario", "Nombres", "Nombre Prenda"}));
    // Hiding a field takes its column away at once, with no new binding and no events in between.
    assignments->FieldByName("ACT_USUA")->SetVisible(false);
    EXPECT_EQ(titles(), (QStringList{"Identificación", "Prenda", "Nombres", "Nombre Prenda"}));
    // A closed dataset leaves the model without rows and without columns.
    assignments->Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(grid.model()->columnCount(), 0);
}

TEST_F(GridTest, RowsAlternateTheirColoursAndTheCurrentRowIsHighlighted) {
    grid.SetDataSource(&source);
    addColumns();
    const QColor a(Qt::white), b(255, 255, 225), focus(0, 0, 128), grey(233, 233, 233);
    grid.SetColorFilaA(a);
    grid.SetColorFilaB(b);
    grid.SetColorFoco(focus);
    // Three rules in order of strength: the current row's colour covers every column, a column's
    // own grey comes next, and only then do the rows alternate, with A on rows 0 and 2 and B on
    // row 1.
    EXPECT_EQ(background(0, 0), focus);
    EXPECT_EQ(background(0, 1), focus);
    EXPECT_EQ(background(1, 0), b);
    EXPECT_EQ(background(2, 0), a);
    EXPECT_EQ(background(1, 1), grey);
    EXPECT_EQ(background(2, 1), grey);
    // Record 3 is row 2, which takes the highlight, while row 0 falls back to colour A.
    assignments->SetRecNo(3);
    EXPECT_EQ(background(2, 0), focus);
    EXPECT_EQ(background(0, 0), a);
    EXPECT_EQ(grid.palette().color(QPalette::Highlight), focus);
}

TEST_F(GridTest, PaintingNeitherMovesTheCursorNorCalculatesARowTwice) {
    grid.SetDataSource(&source);
    addColumns();
    const int recNo = assignments->RecNo();
    // Reset after binding, so that what opening and binding calculated or moved does not count as
    // painting.
    calculations = 0;
    scrolls = 0;
    grid.show();
    QApplication::processEvents();
    grid.grab();
    const int firstPaint = calculations;
    EXPECT_GT(firstPaint, 0);                          // rows not read before
    EXPECT_LT(firstPaint, assignments->RecordCount()); // but only those on screen
    grid.grab();
    // The second picture must use the values kept from the first.
    EXPECT_EQ(calculations, firstPaint);
    // Three rows down and back again brings at most three new rows into view, and the return shows
    // rows already calculated. With 10 calculations in the first picture the limit is 13.
    grid.verticalScrollBar()->setValue(3);
    grid.grab();
    grid.verticalScrollBar()->setValue(0);
    grid.grab();
    EXPECT_LE(calculations, firstPaint + 3); // only the rows scrolled into view
    const int settled = calculations;
    grid.grab();
    EXPECT_EQ(calculations, settled);
    // The other rows' values were read without moving the dataset's cursor, even for a moment: no
    // AfterScroll ran.
    EXPECT_EQ(assignments->RecNo(), recNo);
    EXPECT_EQ(scrolls, 0);
}

TEST_F(GridTest, AMoveRepaintsTheRowsItLeftAndReachedAndAnEditAllRows) {
    grid.SetDataSource(&source);
    addColumns();
    grid.show();
    // The starting record is set before the signal is connected, so the list holds only what the
    // next move causes.
    assignments->SetRecNo(2);
    QList<std::pair<int, int>> changed;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) {
                         changed.append({top.row(), bottom.row()});
                     });
    assignments->SetRecNo(5);
    // Going from record 2 to record 5 touches row 1, which loses the marker, and row 4, which
    // gains it. Each is reported alone, without the rows between.
    EXPECT_EQ(changed, (QList<std::pair<int, int>>{{1, 1}, {4, 4}}));
    EXPECT_EQ(grid.model()->headerData(4, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_TRUE(grid.model()->headerData(1, Qt::Vertical).toString().isEmpty());
    changed.clear();
    assignments->Last();
    assignments->First();
    // Two moves with two rows each, the one left and the one reached.
    EXPECT_EQ(changed.size(), 4);
    changed.clear();
    assignments->Edit();
    assignments->FieldByName("ACT_USUA")->SetAsString("OTRO");
    assignments->Post();
    ASSERT_FALSE(changed.isEmpty());
    // The last signal must span the whole list, from row 0 to the last row.
    EXPECT_EQ(changed.last(), std::make_pair(0, assignments->RecordCount() - 1))
        << "a post may change what other rows show";
}

// Code walking the records shows the first moves at once and the rest once events run: the
// rows repainted do not grow with the walk, and the grid ends on the record reached.
TEST_F(GridTest, AWalkOverTheRecordsRepaintsOnceWhenEventsRun) {
    grid.SetDataSource(&source);
    addColumns();
    grid.show();
    QApplication::processEvents();
    int changed = 0;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    const int records = assignments->RecordCount();
    ASSERT_GT(records, 40);
    // With at least 41 records, three walks make at least 123 moves. A repaint for each would far
    // exceed the limit of 40 signals.
    for (int walk = 0; walk < 3; ++walk)
        for (assignments->First(); !assignments->Eof(); assignments->Next()) {
        }
    EXPECT_LT(changed, 40) << "each of " << 3 * records << " moves repainted its rows";
    // Until events run the grid's row lags behind the dataset, which already stands on the last
    // record.
    EXPECT_NE(grid.currentIndex().row(), records - 1) << "shown before events ran";
    QApplication::processEvents();
    EXPECT_EQ(grid.currentIndex().row(), records - 1);
    EXPECT_EQ(grid.model()->headerData(records - 1, Qt::Vertical).toString(),
              QStringLiteral("\u25B6"));
    // A key that follows is shown at once.
    QTest::keyClick(&grid, Qt::Key_Up);
    // From the last record one step up is record records - 1, which is row records - 2.
    EXPECT_EQ(assignments->RecNo(), records - 1);
    EXPECT_EQ(grid.currentIndex().row(), records - 2);
}

TEST_F(GridTest, SelectionAndCursorMoveTogether) {
    grid.SetDataSource(&source);
    addColumns();
    grid.show();
    QApplication::processEvents();

    // Row 3 is record 4, and column 2 is the garment's, so one click moves the dataset's cursor
    // and the selected field together.
    click(3, 2);
    EXPECT_EQ(assignments->RecNo(), 4);
    EXPECT_EQ(grid.SelectedIndex(), 2);
    EXPECT_EQ(grid.SelectedField(), garment);

    // A move made on the dataset changes the grid's row and keeps the column that was clicked.
    assignments->Next();
    EXPECT_EQ(grid.currentIndex().row(), 4);
    EXPECT_EQ(grid.currentIndex().column(), 2);

    // After every key the grid's row and the dataset's record must agree, so the helper checks
    // this and the lines below need check only where the key led.
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&grid, Qt::Key(code), modifiers);
        EXPECT_EQ(grid.currentIndex().row(), assignments->RecNo() - 1);
    };
    key(Qt::Key_Down);
    EXPECT_EQ(assignments->RecNo(), 6);
    key(Qt::Key_Up);
    EXPECT_EQ(assignments->RecNo(), 5);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(assignments->RecNo(), assignments->RecordCount());
    EXPECT_TRUE(assignments->Eof());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(assignments->RecNo(), 1);
    key(Qt::Key_PageDown);
    // The cursor stood on record 1, so this difference is the number of rows that one page moved
    // it.
    const int page = assignments->RecNo() - 1;
    EXPECT_GT(page, 3);
    key(Qt::Key_PageUp);
    EXPECT_EQ(assignments->RecNo(), 1);
    // Moving sideways changes the column from 2 to 3 and must leave the record alone.
    key(Qt::Key_Right);
    EXPECT_EQ(grid.SelectedIndex(), 3);
    EXPECT_EQ(assignments->RecNo(), 1);

    // Clicking another row while a record is inserted posts or cancels it first.
    assignments->Insert();
    // The record being inserted has a row in the grid but is not yet part of RecordCount.
    EXPECT_EQ(grid.model()->rowCount(), assignments->RecordCount() + 1);
    // The inserted record sits at row 0 and pushes the others down, so row 5 holds record 5 when
    // clicked. Once the insertion is cancelled, the same record is at row 4.
    click(5, 0);
    EXPECT_EQ(assignments->State(), dsBrowse);
    EXPECT_EQ(assignments->RecNo(), 5); // the cancelled row took its place away
    EXPECT_EQ(grid.model()->rowCount(), assignments->RecordCount());
    EXPECT_EQ(grid.currentIndex().row(), 4);
}

TEST_F(GridTest, OwnerSeesKeysFirstAndTypingEditsTheField) {
    grid.SetDataSource(&source);
    addColumns();
    grid.show();
    QApplication::processEvents();
    QString seen;
    // As the maintenance window guards the applicant code.
    grid.OnKeyPress = [&](QObject* sender, QChar& key) {
        EXPECT_EQ(sender, &grid);
        seen += key;
        if (grid.SelectedField() == applicant && assignments->State() != dsInsert)
            key = QChar(0);
    };
    // The applicant's column is the selected one, so the handler clears the character. The grid
    // must then start neither an edit nor its editor.
    QTest::keyClick(&grid, '5');
    EXPECT_EQ(assignments->State(), dsBrowse);
    EXPECT_FALSE(grid.EditorMode());

    grid.SetSelectedIndex(1); // read-only column
    // The handler lets this key through; it is the column that refuses it. The key still reaches
    // the owner and is collected.
    QTest::keyClick(&grid, 'x');
    EXPECT_EQ(assignments->State(), dsBrowse);

    grid.SetSelectedIndex(3);
    QTest::keyClick(&grid, 'z');
    EXPECT_EQ(assignments->State(), dsEdit);
    ASSERT_TRUE(grid.EditorMode());
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The key that opened the editor replaces the old text and is not added to it.
    EXPECT_EQ(editor->text(), "z");
    QTest::keyClicks(editor, "y");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits once the key has been handled
    // All keys in order, those refused, the one that opened the editor and those typed inside it;
    // Enter arrives as character 13.
    EXPECT_EQ(seen, QString("5xzy") + QChar(13));
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), "zy");
    const QString applicantCode = applicant->AsString();
    assignments->Post();
    // Read back from the table, so the test covers the path from the typed key through the post to
    // the stored row.
    EXPECT_EQ(column("SELECT ACT_USUA FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = " +
                     applicantCode + " AND COD_PREN = " + garment->AsString())
                  .value(0)
                  .toString(),
              "zy");

    grid.SetEditing(false);
    // Column 3 took a key before; with editing off it must take none.
    QTest::keyClick(&grid, 'w');
    EXPECT_EQ(assignments->State(), dsBrowse);
}

TEST_F(GridTest, EnterAndDoubleClickReachTheOwner) {
    grid.SetDataSource(&source);
    // With editing off, Enter and a double click have no editor to open and belong to the owner
    // alone.
    grid.SetEditing(false);
    grid.show();
    QApplication::processEvents();
    QList<QChar> keys;
    int doubleClicks = 0;
    grid.OnKeyPress = [&](QObject*, QChar& key) { keys << key; };
    grid.OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &grid);
        ++doubleClicks;
    };
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(keys, QList<QChar>{QChar(13)});
    const QRect cell = grid.visualRect(grid.model()->index(2, 0));
    // The single click first brings the cursor to row 2, record 3, and must not count as a double
    // click.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(assignments->RecNo(), 3);
}

TEST_F(WidgetFixture, SortingPutsEmptyCellsFirstAscendingAndLastDescendingKeepingTheCurrent) {
    // N names each row, so the order shown can be read from column 0. V is empty in rows 2 and 4,
    // T in rows 2 and 5.
    auto rows = query("SELECT 1 AS N, 20 AS V, 'b' AS T UNION ALL SELECT 2, NULL, NULL "
                      "UNION ALL SELECT 3, 10, 'a' UNION ALL SELECT 4, NULL, 'c' "
                      "UNION ALL SELECT 5, 30, NULL");
    addField<TIntegerField>(*rows, "N", "N");
    addField<TIntegerField>(*rows, "V", "Valor");
    addField<TStringField>(*rows, "T", "Texto")->SetSize(1);
    rows->Open();
    TDataSource source;
    source.SetDataSet(rows.get());
    TQuendalDBgrid grid;
    grid.resize(500, 300);
    grid.SetDataSource(&source);
    grid.show();
    // Row 4 has an empty V, so the current record moves between the two ends of the list as the
    // order turns.
    rows->SetRecNo(4);
    // Ascending by V puts the empty 2 and 4 first, then 10, 20 and 30, which are rows 3, 1 and 5.
    // Descending reverses the values, but the empty rows keep their order, 2 before 4. Column -1
    // restores the dataset's order.
    const struct {
        int column;
        Qt::SortOrder order;
        const char* shown; // column N from the first row to the last
    } sorts[] = {
        {1, Qt::AscendingOrder, "2 4 3 1 5"},  {1, Qt::DescendingOrder, "5 1 3 2 4"},
        {2, Qt::AscendingOrder, "2 5 3 1 4"},  {2, Qt::DescendingOrder, "4 1 3 2 5"},
        {-1, Qt::AscendingOrder, "1 2 3 4 5"},
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.shown);
        grid.Sort(sort.column, sort.order);
        QStringList shown;
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            shown << grid.model()->index(row, 0).data().toString();
        EXPECT_EQ(shown.join(u' '), QString::fromLatin1(sort.shown));
        // Sorting may move the current record's row but never change which record is current; in
        // the first sort it ends at row 1.
        EXPECT_EQ(rows->FieldByName("N")->AsInteger(), 4);
        EXPECT_EQ(grid.currentIndex().row(), shown.indexOf(QStringLiteral("4")));
    }
}

TEST_F(WidgetFixture, GridOverAHundredThousandRowsReadsOnlyWhatItShows) {
    auto numbers = query("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                         "WHERE I < 100000) SELECT I AS NUM FROM N");
    auto* number = addField<TIntegerField>(*numbers, "NUM", "Número");
    auto* twice = addField<TIntegerField>(*numbers, "DOBLE", "Doble", fkCalculated);
    int calculations = 0;
    numbers->OnCalcFields = [&](TDataSet*) {
        ++calculations;
        twice->SetAsInteger(number->AsInteger() * 2);
    };
    numbers->Open();
    // After this count the grid starts with all 100,000 rows, whereas NumbersGrid, which does not
    // ask for it, starts with fewer.
    ASSERT_EQ(numbers->RecordCount(), 100000);
    TDataSource source;
    source.SetDataSet(numbers.get());
    TQuendalDBgrid grid;
    grid.resize(500, 400);
    // Anything calculated before the grid is bound is left out, so the limits below measure the
    // grid alone.
    calculations = 0;
    grid.SetDataSource(&source);
    grid.show();
    grid.grab();
    EXPECT_EQ(grid.model()->rowCount(), 100000);
    // Binding, showing and painting may calculate roughly a screenful of rows, not a number that
    // grows with the records.
    EXPECT_LT(calculations, 100);
    // The jump to the end may calculate the rows shown there but not those passed over, so both
    // ends together stay below 200.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    grid.grab();
    EXPECT_EQ(numbers->RecNo(), 100000);
    EXPECT_EQ(grid.currentIndex().row(), 99999);
    EXPECT_EQ(grid.model()->index(99999, 1).data().toString(), "200000");
    EXPECT_LT(calculations, 200);
}

TEST_F(WidgetFixture, AGridTallerThanTheFirstRecordsFillsEveryRowInSight) {
    auto numbers = query("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                         "WHERE I < 5000) SELECT I AS NUM FROM N");
    addField<TIntegerField>(*numbers, "NUM", "Número");
    numbers->Open();
    TDataSource source;
    source.SetDataSet(numbers.get());
    TQuendalDBgrid grid;
    grid.SetDataSource(&source);
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();
    const int held = grid.model()->rowCount();
    ASSERT_LT(held, 5000);
    // Tall enough for 20 rows more than those held, which leaves room for the header and still
    // reaches past the last record read.
    grid.resize(300, grid.verticalHeader()->defaultSectionSize() * (held + 20));
    QApplication::processEvents();
    // rowAt gives -1 where no row lies at that height, so an unfilled space at the bottom fails
    // the comparison below.
    const int lastInSight = grid.rowAt(grid.viewport()->height() - 1);
    EXPECT_GT(lastInSight, held) << "the rows below the first records show once events run";
    // The cell must hold its own number, not merely exist: row r shows r + 1.
    EXPECT_EQ(grid.model()->index(lastInSight, 0).data().toString(),
              QString::number(lastInSight + 1));
}

// The numbers 1 to 100,000 in a grid of 500 x 400 pixels, shown.
class NumbersGrid : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        numbers = query("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                        "WHERE I < 100000) SELECT I AS NUM FROM N");
        addField<TIntegerField>(*numbers, "NUM", "Número");
        numbers->Open();
        source.SetDataSet(numbers.get());
        grid.resize(500, 400);
        grid.SetDataSource(&source);
        grid.show();
        // Painting once here means each test starts from a grid that has already asked for the
        // rows it shows.
        grid.grab();
    }

    std::unique_ptr<SClientDataSet> numbers;
    TDataSource source;
    TQuendalDBgrid grid;
};

TEST_F(NumbersGrid, AGridTallerThanTheFirstRecordsShowsEveryRowInSightOnceEventsRun) {
    const int first = grid.model()->rowCount();
    ASSERT_LT(first, 100000);
    grid.resize(500, grid.verticalHeader()->defaultSectionSize() * (first + 20));
    // The wait runs events until the row count grows and fails if that does not happen within its
    // time limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.model()->rowCount() > first; }));
    const int lastInSight = grid.rowAt(grid.viewport()->height() - 1);
    // Rows 0 to first - 1 were held at the start, so row first is already a newly fetched one.
    EXPECT_GE(lastInSight, first);
    EXPECT_EQ(grid.model()->index(lastInSight, 0).data().toString(),
              QString::number(lastInSight + 1));
}

TEST_F(NumbersGrid, GridShowsTheFirstRecordsAtOnceAndFetchesMoreAsItScrolls) {
    const int first = grid.model()->rowCount();
    EXPECT_GT(first, 10);
    EXPECT_LT(first, 100000);
    // The last row held already has its value, so the rows the model counts are rows it can show.
    EXPECT_EQ(grid.model()->index(first - 1, 0).data().toString(), QString::number(first));
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(grid.model()->rowCount(), first) << "scrolling to the last row held fetches more";
    // Scrolling fetched more records but must leave the current record where it was.
    EXPECT_EQ(numbers->RecNo(), 1);
    // Reaching the last record needs all the others read, so after this key the row count is
    // complete and row 99999 shows 100000.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    grid.grab();
    EXPECT_EQ(grid.model()->rowCount(), 100000);
    EXPECT_EQ(grid.currentIndex().row(), 99999);
    EXPECT_EQ(grid.model()->index(99999, 0).data().toString(), "100000");
}

} // namespace
