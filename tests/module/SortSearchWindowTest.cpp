// Sorting the list by a column's header and searching every column from the tool bar: display
// only, the dataset keeps its order and the current record stays current.
#include "CancelsTheFetch.h"
#include "ModalSink.h"
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/data/Field.h"
#include "host/widgets/data/QNavegador.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string_view>
#include <utility>

namespace {

class SortSearchWindow : public ModuleFixture {
protected:
    // Adds a fourth row, 400/3, whose applicant has an accent and an Ñ for the search tests and
    // whose garment has no size. The dataset is already open, so it needs the refresh to see the
    // row. The grid is given a size and shown because the header clicks depend on real positions.
    void SetUp() override {
        ModuleFixture::SetUp();
        sql(QStringLiteral("INSERT INTO RL_EMPLE VALUES (1, 400, 'JOSÉ', 'MUÑOZ')"));
        sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', "
                           "1, 400, 3, NULL, NULL)"));
        q()->Refresh();
        grid()->resize(600, 300);
        grid()->show();
    }

    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    host::TQuendalDBgrid* grid() const { return FrmRlEmtal->DBGFrm; }
    // Names the dataset's current record as applicant/garment, for example "400/3", in the same
    // form as shown() so the two can be compared.
    QString key() const {
        return q()->FieldByName(QStringLiteral("COD_EMPL"))->AsString() + u'/' +
               q()->FieldByName(QStringLiteral("COD_PREN"))->AsString();
    }
    // The records as the grid shows them, and as the dataset holds them, by applicant/garment.
    QStringList shown() const {
        // Reads columns 0 and 2 through the grid's model, so the result follows the sort and
        // leaves out the rows a search hides.
        QStringList rows;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            rows << grid()->model()->index(row, 0).data().toString() + u'/' +
                        grid()->model()->index(row, 2).data().toString();
        return rows;
    }
    QStringList datasetOrder() const {
        QStringList rows;
        // The walk moves the current record, so its number is kept and restored; otherwise the
        // tests that compare the current record after this call would look at the wrong one.
        const int current = q()->RecNo();
        for (q()->First(); !q()->Eof(); q()->Next())
            rows << key();
        q()->SetRecNo(current);
        return rows;
    }
    void clickHeader(int column) {
        // Mouse events of a header are handled by its viewport. The point is taken five pixels
        // inside the column's left edge.
        QHeaderView* header = grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    }
    // Adds to what the box already holds unless that text is selected: "x" typed after "munoz"
    // searches for "munozx".
    void type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }
};

TEST_F(SortSearchWindow, HeaderClicksSortAscendingDescendingAndOffKeepingTheCurrentRecord) {
    const QStringList original = datasetOrder();
    ASSERT_EQ(original, (QStringList{"100/1", "100/2", "200/1", "400/3"}));
    // A record in the middle, so that sorting changes its row: it stands third in the dataset,
    // second when ascending and last when descending.
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {200.0, 1.0}));
    const struct {
        QStringList rows;
        bool indicator;
        Qt::SortOrder order;
    } clicks[] = {
        // Equal garments keep the dataset's order in both directions.
        {{"100/1", "200/1", "100/2", "400/3"}, true, Qt::AscendingOrder},
        {{"400/3", "100/2", "100/1", "200/1"}, true, Qt::DescendingOrder},
        {original, false, Qt::AscendingOrder},
    };
    // The same header is clicked three times: garments 1, 1, 2, 3, then 3, 2, 1, 1, then no sort.
    // In the second, 100/1 still comes before 200/1, so descending is not the ascending list
    // reversed.
    for (const auto& click : clicks) {
        clickHeader(2);
        EXPECT_EQ(shown(), click.rows);
        EXPECT_EQ(grid()->horizontalHeader()->isSortIndicatorShown(), click.indicator);
        // With no indicator shown its section and order mean nothing, so they are not compared
        // after the third click.
        if (click.indicator) {
            EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorSection(), 2);
            EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorOrder(), click.order);
        }
        EXPECT_EQ(key(), QStringLiteral("200/1"));
        // The grid's current row must follow the record to its new place. value() gives an empty
        // string for a row outside the list, so a lost current row fails the comparison instead of
        // stopping the program.
        EXPECT_EQ(shown().value(grid()->currentIndex().row()), QStringLiteral("200/1"));
        EXPECT_EQ(datasetOrder(), original);
    }
}

TEST_F(SortSearchWindow, KeysMoveInTheOrderShownAndCtrlOSortsTheCurrentColumn) {
    q()->First();
    // Ctrl+O sorts by the selected column, here the garment. The shortcut is compared and the
    // action triggered separately, so the window need not be active.
    grid()->SetSelectedIndex(2);
    QAction* ordenar = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actOrdenar"));
    EXPECT_EQ(ordenar->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    ordenar->trigger();
    ASSERT_EQ(shown(), (QStringList{"100/1", "200/1", "100/2", "400/3"}));
    QTest::keyClick(grid(), Qt::Key_Down);
    // The record after 100/1 in the dataset is 100/2; reaching 200/1 shows that the key follows
    // the sorted rows.
    EXPECT_EQ(key(), QStringLiteral("200/1"));
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(key(), QStringLiteral("100/2"));
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(key(), QStringLiteral("400/3"));
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(key(), QStringLiteral("100/1"));
}

// The navigator's buttons and keys, in the window as a clerk uses it.
TEST_F(SortSearchWindow, TheNavigatorMovesThroughTheRowsShownInTheirOrder) {
    using Nav = host::TQNavegador;
    host::TQNavegador* navigator = FrmRlEmtal->QNvgdrFrm;
    FrmRlEmtal->show();
    FrmRlEmtal->activateWindow();
    // The key presses and the focus need an active window, so the test stops here if it cannot get
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FrmRlEmtal));
    grid()->setFocus();
    const QStringList original = datasetOrder();
    // The moves the navigator offers, as its buttons show them.
    const auto moves = [navigator] {
        // Gives the enabled buttons in a fixed order as one string: "next last" on the first row,
        // "first prior" on the last, all four in between.
        QStringList enabled;
        const std::pair<Nav::NavButton, const char*> buttons[] = {{Nav::nbFirst, "first"},
                                                                  {Nav::nbPrior, "prior"},
                                                                  {Nav::nbNext, "next"},
                                                                  {Nav::nbLast, "last"}};
        for (const auto& [button, name] : buttons)
            if (navigator->Button(button)->isEnabled())
                enabled << QString::fromLatin1(name);
        return enabled.join(u' ');
    };
    // Returns the key press as a function to be run later, because the table is built before any
    // step is taken.
    const auto control = [this](Qt::Key code) {
        return [this, code] { QTest::keyClick(grid(), code, Qt::ControlModifier); };
    };
    const auto click = [navigator](Nav::NavButton button) {
        return [navigator, button] { navigator->Button(button)->click(); };
    };
    // One move: what to do, the record it must reach and the buttons that must be enabled once
    // there.
    struct Step {
        const char* how;
        std::function<void()> act;
        const char* reached;
        const char* moves;
    };
    // Sorted descending the rows are 400/3, 100/2, 100/1, 200/1, so Ctrl+PgDn from the first goes
    // to 100/2. The search leaves 100/1 and 200/1, so one step down already reaches the last row
    // and disables the forward buttons.
    const struct {
        const char* list;
        std::function<void()> show;
        QList<Step> steps;
    } cases[] = {
        {"sorted by garment, descending",
         [this] { grid()->Sort(2, Qt::DescendingOrder); },
         {{"Ctrl+Home", control(Qt::Key_Home), "400/3", "next last"},
          {"Ctrl+PgDn", control(Qt::Key_PageDown), "100/2", "first prior next last"},
          {"Siguiente", click(Nav::nbNext), "100/1", "first prior next last"},
          {"Ctrl+End", control(Qt::Key_End), "200/1", "first prior"},
          {"Ctrl+PgUp", control(Qt::Key_PageUp), "100/1", "first prior next last"},
          {"Primero", click(Nav::nbFirst), "400/3", "next last"},
          {"Último", click(Nav::nbLast), "200/1", "first prior"},
          {"Anterior", click(Nav::nbPrior), "100/1", "first prior next last"}}},
        {"searched for camisa, leaving out 100/2",
         [this] { grid()->Search(QStringLiteral("camisa")); },
         {{"Ctrl+Home", control(Qt::Key_Home), "100/1", "next last"},
          {"Ctrl+PgDn", control(Qt::Key_PageDown), "200/1", "first prior"},
          {"Anterior", click(Nav::nbPrior), "100/1", "next last"},
          {"Último", click(Nav::nbLast), "200/1", "first prior"}}},
        {"neither sorted nor searched",
         [] {},
         {{"Ctrl+End", control(Qt::Key_End), "400/3", "first prior"},
          {"Ctrl+PgUp", control(Qt::Key_PageUp), "200/1", "first prior next last"},
          {"Primero", click(Nav::nbFirst), "100/1", "next last"},
          {"Siguiente", click(Nav::nbNext), "100/2", "first prior next last"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // Removes the sort and the search of the previous case. The current record is not reset,
        // which does no harm because each case begins with a jump to the first or last row.
        grid()->Sort(-1, Qt::AscendingOrder);
        grid()->Search(QString());
        c.show();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.how);
            step.act();
            EXPECT_EQ(key(), QString::fromLatin1(step.reached));
            // The dataset and the grid must agree on the current record after the move.
            EXPECT_EQ(shown().value(grid()->currentIndex().row()), key());
            EXPECT_EQ(moves(), QString::fromLatin1(step.moves));
            // The status panel counts the rows as the navigator moves through them.
            EXPECT_EQ(FrmRlEmtal->lblRegistro->text(), QStringLiteral("Registro %1 de %2")
                                                           .arg(shown().indexOf(key()) + 1)
                                                           .arg(shown().size()));
        }
        // Sorting, searching and moving must leave the dataset's own order as it was.
        EXPECT_EQ(datasetOrder(), original);
    }
    // Sorting moves no record but changes where the current one stands.
    grid()->Sort(-1, Qt::AscendingOrder);
    // 400/3 is last in the dataset and first when sorted descending. No record moves, so the
    // buttons must be updated by the sort itself.
    q()->Last();
    ASSERT_EQ(moves(), QStringLiteral("first prior"));
    grid()->Sort(2, Qt::DescendingOrder);
    EXPECT_EQ(moves(), QStringLiteral("next last"));
}

TEST_F(SortSearchWindow, DeletingInASortedListMakesTheRecordShownInItsPlaceCurrent) {
    ModalSink confirms;
    grid()->Sort(2, Qt::DescendingOrder);
    ASSERT_EQ(shown(), (QStringList{"400/3", "100/2", "100/1", "200/1"}));
    // The cases follow one another on the same list. After 100/2 the sorted list shows 100/1,
    // while the dataset's next record is 200/1. 200/1 is then the last row shown, with nothing
    // after it, so the row before it becomes current.
    const struct {
        const char* deleted;
        QStringList rows;
        const char* reached;
    } cases[] = {
        {"100/2", {"400/3", "100/1", "200/1"}, "100/1"},
        {"200/1", {"400/3", "100/1"}, "100/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        // Turns "100/2" into the two numbers that Locate looks for.
        const QStringList at = QString::fromLatin1(c.deleted).split(u'/');
        ASSERT_TRUE(
            q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {at[0].toDouble(), at[1].toDouble()}));
        FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbDelete);
        EXPECT_EQ(shown(), c.rows);
        EXPECT_EQ(key(), QString::fromLatin1(c.reached));
        EXPECT_EQ(shown().value(grid()->currentIndex().row()), key());
    }
}

TEST_F(SortSearchWindow, SearchShowsTheRowsHoldingTheTextIgnoringCaseAndAccents) {
    QAction* buscar = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actBuscar"));
    EXPECT_EQ(buscar->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    // "munoz" and "MUÑOZ" must find the same row. "jose mu" runs from the first name into the
    // surname, which are stored in separate columns, so the text searched has them joined by a
    // space.
    const struct {
        const char* text;
        QStringList rows;
    } cases[] = {
        {"munoz", {"400/3"}},           {"MUÑOZ", {"400/3"}}, {"jose mu", {"400/3"}},
        {"camisa", {"100/1", "200/1"}}, {"rojas", {"200/1"}}, {"nadie", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Triggered before each word so that the word replaces the previous one; keys that were
        // merely added would search for both together.
        buscar->trigger();
        type(FrmRlEmtal->edtBuscar, QString::fromUtf8(c.text));
        EXPECT_EQ(shown(), c.rows);
        // The total stays at the 4 records of the dataset, whatever the search hides.
        EXPECT_EQ(FrmRlEmtal->lblBusqueda->text(), QStringLiteral("%1 de 4").arg(c.rows.size()));
        // When rows are left, the current record must be one of them; with "nadie" there is no row
        // to compare with.
        if (!c.rows.isEmpty())
            EXPECT_TRUE(c.rows.contains(key())) << key().toStdString();
    }
    // Escape empties the box and must also end the search, so all the rows return and the count
    // disappears.
    QTest::keyClick(FrmRlEmtal->edtBuscar, Qt::Key_Escape);
    EXPECT_TRUE(FrmRlEmtal->edtBuscar->text().isEmpty());
    EXPECT_EQ(shown(), datasetOrder());
    EXPECT_TRUE(FrmRlEmtal->lblBusqueda->text().isEmpty());
}

// From the detail, Ctrl+F and the keys a clerk types all go to the search box, none to the list
// that the search shows.
TEST_F(SortSearchWindow, TypingASearchFromTheDetailKeepsTheKeysInTheBox) {
    FrmRlEmtal->show();
    FrmRlEmtal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FrmRlEmtal));
    grid()->SetSelectedIndex(2);
    // Opens the detail, from where the search has to close it and take the focus.
    FrmRlEmtal->MostrarDetalle(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    // Asks for the focused widget again at each letter. If the list took the focus after the "r",
    // the other letters would go there and the box would not hold "rojas".
    for (const char key : std::string_view("rojas"))
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(QApplication::focusWidget(), FrmRlEmtal->edtBuscar);
    EXPECT_EQ(FrmRlEmtal->edtBuscar->text(), QStringLiteral("rojas"));
    EXPECT_FALSE(FrmRlEmtal->DetalleVisible());
    EXPECT_EQ(shown(), QStringList{"200/1"});
    // Had a letter reached the list or the detail, it could have started an edit.
    EXPECT_EQ(q()->State(), host::dsBrowse);
}

TEST_F(SortSearchWindow, ALongListIsReadAsNeededAndACancelledSearchLeavesItAsItWas) {
    // More assignments than an opening reads at once.
    sql(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE "
                       "I < 300) INSERT INTO RL_EMPLE SELECT 1, 1000 + I, 'ANA', 'PAZ' FROM N"));
    // Gives one garment to each of the 300 added applicants, 1001 to 1300. With the four rows of
    // the fixture the list has 304.
    sql(QStringLiteral("INSERT INTO RL_EMTAL SELECT 'ana', '2026-12-01 08:00:00.000', 'A', 1, "
                       "COD_EMPL, 3, NULL, NULL FROM RL_EMPLE WHERE COD_EMPL > 1000"));
    q()->Close();
    q()->Open();
    // The rest of the test depends on records still waiting to be read; without them the search
    // would have no fetch to cancel.
    ASSERT_FALSE(q()->AllRecordsFetched());
    const int held = q()->DisplayRowCount();
    // The total is not known yet, so the panel says there are more than the rows held.
    EXPECT_EQ(FrmRlEmtal->lblRegistro->text(),
              QStringLiteral("Registro %1 de más de %2").arg(q()->RecNo()).arg(held));

    CancelsTheFetch user(*grid());
    // Attached for the first search alone and detached after it, so that the search for "munoz"
    // can read to the end.
    user.SetDataSource(FrmRlEmtal->dtsFrm);
    FrmRlEmtal->findChild<QAction*>(QStringLiteral("actBuscar"))->trigger();
    type(FrmRlEmtal->edtBuscar, QStringLiteral("m"));
    user.SetDataSource(nullptr);
    // One label means that the reading was announced once for the single letter typed.
    ASSERT_EQ(user.labels.size(), 1);
    // Cancelling undoes the search in all its places: the box, the grid's search text, the count
    // and the hidden rows.
    EXPECT_TRUE(FrmRlEmtal->edtBuscar->text().isEmpty());
    EXPECT_TRUE(grid()->SearchText().isEmpty());
    EXPECT_TRUE(FrmRlEmtal->lblBusqueda->text().isEmpty());
    EXPECT_EQ(grid()->ShownRowCount(), q()->DisplayRowCount());
    // The records read before the cancel count as they come.
    EXPECT_EQ(FrmRlEmtal->lblRegistro->text(),
              QStringLiteral("Registro %1 de 304").arg(q()->RecNo()));

    type(FrmRlEmtal->edtBuscar, QStringLiteral("munoz"));
    EXPECT_EQ(shown(), QStringList{"400/3"});
    // The two panels count different things: the search gives matches out of all 304 records,
    // while the record panel gives the position among the rows shown.
    EXPECT_EQ(FrmRlEmtal->lblBusqueda->text(), QStringLiteral("1 de 304"));
    EXPECT_EQ(FrmRlEmtal->lblRegistro->text(), QStringLiteral("Registro 1 de 1"));

    // A search that matches nothing shows no record, not the hidden current one.
    type(FrmRlEmtal->edtBuscar, QStringLiteral("x"));
    // The box now holds "munozx", which no row contains.
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(FrmRlEmtal->lblBusqueda->text(), QStringLiteral("0 de 304"));
    EXPECT_EQ(FrmRlEmtal->lblRegistro->text(), QStringLiteral("Sin registros"));
}

TEST_F(SortSearchWindow, TheRecordBeingInsertedStaysShownWhileSearching) {
    grid()->Search(QStringLiteral("rojas"));
    ASSERT_EQ(shown(), QStringList{"200/1"});
    q()->Insert();
    // The new record is empty and cannot match "rojas", yet the user must see it while filling it
    // in, so it is shown beside 200/1.
    EXPECT_EQ(grid()->ShownRowCount(), 2);
    // ShownRecord turns a row of the grid into a row of the dataset; the two numbers differ while
    // a search hides rows.
    EXPECT_EQ(grid()->ShownRecord(grid()->currentIndex().row()), q()->DisplayRow());
    q()->Cancel();
    EXPECT_EQ(shown(), QStringList{"200/1"});
}

// A record deleted while searching gives way to the one shown after it; one saved that no longer
// holds the text stays shown until the user moves away.
TEST_F(SortSearchWindow, TheCurrentRecordLeavesTheSearchOnlyOnceDeletedOrLeft) {
    // A third shirt, so that rows remain after the delete and the change below.
    sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', 1, "
                       "300, 1, 'M', NULL)"));
    q()->Refresh();
    ModalSink confirms;
    grid()->Search(QStringLiteral("camisa"));
    ASSERT_EQ(shown(), (QStringList{"100/1", "200/1", "300/1"}));
    // Sets the garment before the size because changing the garment reloads the sizes. It posts
    // through the navigator, as the user would.
    const auto post = [this](const char* garment, const char* size) {
        q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsString(QString::fromLatin1(garment));
        q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QString::fromLatin1(size));
        FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbPost);
    };
    // The cases build on each other. 100/1 is deleted; 300/1 becomes 300/2 and stays although it
    // no longer matches; moving to the first row and searching again drops it; 200/2 is then
    // inserted and stays for the same reason, shown before 200/1.
    const struct {
        const char* how;
        const char* current;
        std::function<void()> act;
        QStringList rows;
        const char* reached;
    } cases[] = {
        {"deleted",
         "100/1",
         [] { FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbDelete); },
         {"200/1", "300/1"},
         "200/1"},
        {"changed to trousers",
         "300/1",
         [&] {
             q()->Edit();
             post("2", "32");
         },
         {"200/1", "300/2"},
         "300/2"},
        {"left for the first row and searched again",
         "300/2",
         [this] {
             FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbFirst);
             grid()->Search(QStringLiteral("camisa"));
         },
         {"200/1"},
         "200/1"},
        {"inserted for trousers",
         "200/1",
         [&] {
             q()->Insert();
             q()->FieldByName(QStringLiteral("COD_EMPL"))->SetAsString(QStringLiteral("200"));
             post("2", "32");
         },
         {"200/2", "200/1"},
         "200/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QStringList at = QString::fromLatin1(c.current).split(u'/');
        // In the third case this finds 300/2, the row the previous case left on view.
        ASSERT_TRUE(
            q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {at[0].toDouble(), at[1].toDouble()}));
        c.act();
        // A post that failed would leave the dataset in edit or insert; the messages collected so
        // far are printed to tell why.
        EXPECT_EQ(q()->State(), host::dsBrowse) << confirms.messages.join(u'\n').toStdString();
        EXPECT_EQ(shown(), c.rows);
        EXPECT_EQ(key(), QString::fromLatin1(c.reached));
        EXPECT_EQ(shown().value(grid()->currentIndex().row()), key());
        // The position counts from zero among the rows shown: 300/2, second of two, is at 1.
        EXPECT_EQ(grid()->ShownOrder()->Position(), c.rows.indexOf(key()));
    }
}

TEST_F(SortSearchWindow, RowsAlternateTheirColoursAsShown) {
    grid()->SetColorFilaA(QColor(Qt::white));
    grid()->SetColorFilaB(QColor(Qt::lightGray));
    // An invalid colour leaves the current row without one of its own; otherwise that row would
    // not match the alternating pair.
    grid()->SetColorFoco(QColor());
    grid()->Sort(2, Qt::DescendingOrder);
    // The colour depends on the row's place on the screen, not in the dataset: 400/3 is the fourth
    // record but is shown first and must be white.
    for (int row = 0; row < grid()->model()->rowCount(); ++row)
        EXPECT_EQ(grid()->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>(),
                  QColor(row % 2 == 0 ? Qt::white : Qt::lightGray))
            << row;
}

} // namespace
