// Sorting the list by a column's header and searching every column from the tool bar: display
// only, the dataset keeps its order and the current record stays current.
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/data/Field.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class SortSearchWindow : public ModuleFixture {
protected:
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
    QString key() const {
        return q()->FieldByName(QStringLiteral("COD_EMPL"))->AsString() + u'/' +
               q()->FieldByName(QStringLiteral("COD_PREN"))->AsString();
    }
    // The records as the grid shows them, and as the dataset holds them, by applicant/garment.
    QStringList shown() const {
        QStringList rows;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            rows << grid()->model()->index(row, 0).data().toString() + u'/' +
                        grid()->model()->index(row, 2).data().toString();
        return rows;
    }
    QStringList datasetOrder() const {
        QStringList rows;
        const int current = q()->RecNo();
        for (q()->First(); !q()->Eof(); q()->Next())
            rows << key();
        q()->SetRecNo(current);
        return rows;
    }
    void clickHeader(int column) {
        QHeaderView* header = grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    }
    void type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }
};

TEST_F(SortSearchWindow, HeaderClicksSortAscendingDescendingAndOffKeepingTheCurrentRecord) {
    const QStringList original = datasetOrder();
    ASSERT_EQ(original, (QStringList{"100/1", "100/2", "200/1", "400/3"}));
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
    for (const auto& click : clicks) {
        clickHeader(2);
        EXPECT_EQ(shown(), click.rows);
        EXPECT_EQ(grid()->horizontalHeader()->isSortIndicatorShown(), click.indicator);
        if (click.indicator) {
            EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorSection(), 2);
            EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorOrder(), click.order);
        }
        EXPECT_EQ(key(), QStringLiteral("200/1"));
        EXPECT_EQ(shown().value(grid()->currentIndex().row()), QStringLiteral("200/1"));
        EXPECT_EQ(datasetOrder(), original);
    }
}

TEST_F(SortSearchWindow, KeysMoveInTheOrderShownAndCtrlOSortsTheCurrentColumn) {
    q()->First();
    grid()->SetSelectedIndex(2);
    QAction* ordenar = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actOrdenar"));
    EXPECT_EQ(ordenar->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    ordenar->trigger();
    ASSERT_EQ(shown(), (QStringList{"100/1", "200/1", "100/2", "400/3"}));
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(key(), QStringLiteral("200/1"));
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(key(), QStringLiteral("100/2"));
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(key(), QStringLiteral("400/3"));
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(key(), QStringLiteral("100/1"));
}

TEST_F(SortSearchWindow, SearchShowsTheRowsHoldingTheTextIgnoringCaseAndAccents) {
    QAction* buscar = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actBuscar"));
    EXPECT_EQ(buscar->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    const struct {
        const char* text;
        QStringList rows;
    } cases[] = {
        {"munoz", {"400/3"}},           {"MUÑOZ", {"400/3"}}, {"jose mu", {"400/3"}},
        {"camisa", {"100/1", "200/1"}}, {"rojas", {"200/1"}}, {"nadie", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        buscar->trigger();
        type(FrmRlEmtal->edtBuscar, QString::fromUtf8(c.text));
        EXPECT_EQ(shown(), c.rows);
        EXPECT_EQ(FrmRlEmtal->lblBusqueda->text(), QStringLiteral("%1 de 4").arg(c.rows.size()));
        if (!c.rows.isEmpty())
            EXPECT_TRUE(c.rows.contains(key())) << key().toStdString();
    }
    QTest::keyClick(FrmRlEmtal->edtBuscar, Qt::Key_Escape);
    EXPECT_TRUE(FrmRlEmtal->edtBuscar->text().isEmpty());
    EXPECT_EQ(shown(), datasetOrder());
    EXPECT_TRUE(FrmRlEmtal->lblBusqueda->text().isEmpty());
}

TEST_F(SortSearchWindow, TheRecordBeingInsertedStaysShownWhileSearching) {
    grid()->Search(QStringLiteral("rojas"));
    ASSERT_EQ(shown(), QStringList{"200/1"});
    q()->Insert();
    EXPECT_EQ(grid()->ShownRowCount(), 2);
    EXPECT_EQ(grid()->ShownRecord(grid()->currentIndex().row()), q()->DisplayRow());
    q()->Cancel();
    EXPECT_EQ(shown(), QStringList{"200/1"});
}

TEST_F(SortSearchWindow, RowsAlternateTheirColoursAsShown) {
    grid()->SetColorFilaA(QColor(Qt::white));
    grid()->SetColorFilaB(QColor(Qt::lightGray));
    grid()->SetColorFoco(QColor());
    grid()->Sort(2, Qt::DescendingOrder);
    for (int row = 0; row < grid()->model()->rowCount(); ++row)
        EXPECT_EQ(grid()->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>(),
                  QColor(row % 2 == 0 ? Qt::white : Qt::lightGray))
            << row;
}

} // namespace
