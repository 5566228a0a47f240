// The lookup dialog by keyboard alone: the search box has the keys, the rows move under it and
// Enter takes the row shown as current.
#include "LookupFixture.h"

#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QNavegador.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace lookup_testing {
namespace {

// Waits for the window to become active, since QApplication::focusWidget() names a control only
// while one of the application's windows is active. The ASSERT returns from this helper alone, so
// after a timeout the calling test goes on and its focus checks fail too.
void activate(TCaptura& dialog) {
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// The applicant code of the row the grid shows as current.
QString shownCode() {
    // Reads what the grid paints, from column 0 of its model, whereas current() reads the
    // dataset's cursor. Comparing both with the same expected code shows that list and dataset
    // move together.
    host::TQuendalDBgrid* grid = Captura->DBGrid1;
    return grid->model()->index(grid->currentIndex().row(), 0).data().toString();
}

TEST_F(LookupTest, EveryLookupStartsInTheSearchBox) {
    applicantLookup();
    // Both passes use the one dialog made in SetUp. The second is the one that proves the reset,
    // because the first ends with the focus in CmbCampos.
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        runLookup([](TCaptura& dialog) {
            // The control that gets the keys whenever the dialog is active.
            EXPECT_EQ(dialog.focusWidget(), dialog.edtBusqueda);
            // Left elsewhere, the focus does not stay there for the next lookup.
            dialog.CmbCampos->setFocus();
        });
    }
}

TEST_F(LookupTest, RowKeysInTheSearchBoxMoveTheListAndEnterTakesTheRowShown) {
    applicantLookup();
    target.Insert();
    // The expected order comes from a lookup of its own, because columnValues moves the dialog's
    // cursor and would disturb the row positions checked below.
    const QStringList codes = [this] {
        QStringList all;
        runLookup([&](TCaptura&) { all = columnValues(QStringLiteral("COD_EMPL")); });
        return all;
    }();
    // Leaves room for the fixed rows used below and for a page move that must land beyond row 3.
    ASSERT_GT(codes.size(), 10);
    QString taken;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        activate(dialog);
        // Each row is the position after its key: from row 0, Down gives 1, Down gives 2 and Up
        // gives 1 again.
        const struct {
            Qt::Key key;
            int row;
        } moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
        for (const auto& move : moves) {
            QTest::keyClick(dialog.edtBusqueda, move.key);
            EXPECT_EQ(current(QStringLiteral("COD_EMPL")), codes.at(move.row)) << move.row;
            EXPECT_EQ(shownCode(), codes.at(move.row));
        }
        // The length of a page depends on the grid's height, so only a landing beyond row 3 is
        // required. A code not found gives -1 and fails as well.
        QTest::keyClick(dialog.edtBusqueda, Qt::Key_PageDown);
        const int page = int(codes.indexOf(current(QStringLiteral("COD_EMPL"))));
        EXPECT_GT(page, 3);
        QTest::keyClick(dialog.edtBusqueda, Qt::Key_PageUp);
        EXPECT_EQ(current(QStringLiteral("COD_EMPL")), codes.at(0));
        // Leaves row 1 as current, so that an Enter that simply took the first row would be
        // noticed.
        QTest::keyClick(dialog.edtBusqueda, Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), dialog.edtBusqueda);
        EXPECT_EQ(dialog.CmbCampos->ItemIndex(), 0) << "the search column stays";
        taken = shownCode();
        QTest::keyClick(dialog.edtBusqueda, Qt::Key_Return);
    }));
    EXPECT_EQ(taken, codes.at(1));
    EXPECT_EQ(target.FieldByName(QStringLiteral("COD_EMPL"))->AsString(), taken);
    // From the list itself, Enter takes its current row as well.
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        // Two Downs from row 0 end on row 2. The first lookup took row 1, so a code left over in
        // the target from it cannot pass the checks below.
        activate(dialog);
        dialog.DBGrid1->setFocus();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
        taken = shownCode();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    }));
    EXPECT_EQ(taken, codes.at(2));
    EXPECT_EQ(target.FieldByName(QStringLiteral("COD_EMPL"))->AsString(), taken);
}

TEST_F(LookupTest, KeysTypedInTheListSearchInTheSearchBox) {
    applicantLookup();
    target.Insert();
    QString sought;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        activate(dialog);
        // Read before any typing, as columnValues puts the cursor back on the first row. The
        // eighth code then makes the search move the list.
        sought = columnValues(QStringLiteral("COD_EMPL")).at(7);
        dialog.DBGrid1->setFocus();
        // The characters all go to the grid, even once the focus has moved, so the complete text
        // in edtBusqueda shows that none was lost on the way.
        QTest::keyClicks(dialog.DBGrid1, sought);
        EXPECT_EQ(dialog.edtBusqueda->text(), sought);
        EXPECT_EQ(QApplication::focusWidget(), dialog.edtBusqueda);
        EXPECT_EQ(shownCode(), sought);
        // Sent to whichever control has the focus, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }));
    EXPECT_EQ(target.FieldByName(QStringLiteral("COD_EMPL"))->AsString(), sought);
}

TEST_F(LookupTest, CaptionsLeadToTheirFieldsAndEveryControlHasAName) {
    applicantLookup();
    runLookup([](TCaptura& dialog) {
        activate(dialog);
        // Ties each label to the field it must lead to, its Alt letter and the text a user reads.
        const struct {
            QLabel* label;
            QWidget* field;
            Qt::Key letter;
            const char* shown;
        } captions[] = {{dialog.Label3, dialog.CmbCampos, Qt::Key_C, "Campo"},
                        {dialog.Label4, dialog.edtBusqueda, Qt::Key_I, "Busqueda Incremental"},
                        {dialog.Label5, dialog.edtValor, Qt::Key_V, "Busqueda por Valor"}};
        for (const auto& caption : captions) {
            SCOPED_TRACE(caption.shown);
            EXPECT_EQ(caption.label->buddy(), caption.field);
            // An ampersand in a label's text only marks the shortcut letter, so it is taken out
            // before the comparison.
            EXPECT_EQ(QString(caption.label->text()).remove(u'&'),
                      QString::fromUtf8(caption.shown));
            // A label's shortcut hands the focus to its buddy: Alt+C must end in CmbCampos. This
            // needs the active window ensured above.
            QTest::keyClick(&dialog, caption.letter, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), caption.field);
        }
        const QList<QWidget*> controls{
            dialog.CmbCampos, dialog.edtBusqueda, dialog.edtValor,  dialog.SpeedButton1,
            dialog.DBGrid1,   dialog.QNavegador1, dialog.QSDBQbe1,  dialog.BitBtnAceptar,
            dialog.BitBtn2,   dialog.BitBtn3,     dialog.ImgQuendal};
        // Accessible names are what screen readers announce; a failure prints the object name to
        // tell which control lacks one.
        for (const QWidget* control : controls)
            EXPECT_FALSE(control->accessibleName().isEmpty())
                << control->objectName().toStdString();
        EXPECT_EQ(dialog.QSDBQbe1->toolTip(), QStringLiteral("Consulta por ejemplo"));
        EXPECT_TRUE(dialog.BitBtnAceptar->toolTip().endsWith(QStringLiteral("(Enter)")));
        EXPECT_TRUE(dialog.BitBtn2->toolTip().endsWith(QStringLiteral("(Esc)")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

} // namespace
} // namespace lookup_testing
