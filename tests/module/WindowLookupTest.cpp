// A clerk's whole insertion: lookups for the applicant and for the garment with its size.
#include "ModuleFixture.h"

#include "DLLUFORM.h"
#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Dialogs.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/QNavegador.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Shows the lookup dialog without blocking, picks the row whose columns hold the wanted values
// and presses "Aceptar".
class PickingSink final : public host::DialogSink {
public:
    // Says Yes whenever the box offers it and OK otherwise, so a confirmation cannot stall a test.
    // The text is kept because a test without errors expects the list to stay empty.
    int messageBox(const QString& text, host::MsgType, int buttons) override {
        messages << text;
        return buttons & host::Yes ? host::Yes : host::OK;
    }
    // Runs inside the click that opens the lookup, in place of a blocking dialog. Another kind of
    // dialog gets 0 and leaves no title in `shown`.
    int execModal(QObject& dialog) override {
        auto* captura = qobject_cast<TCaptura*>(&dialog);
        if (!captura)
            return 0;
        // Clears the result of an earlier run; if the row is not found, the caller then gets
        // mrNone instead of an old acceptance.
        captura->setResult(host::mrNone);
        captura->show();
        shown << captura->windowTitle();
        // Locate moves the dialog's own dataset to the wanted row, and the real button is pressed,
        // so the dialog's own accept code sets the result returned below.
        if (captura->CdsTmp->Locate(keys, values))
            captura->BitBtnAceptar->click();
        captura->hide();
        return captura->result();
    }
    // Column names separated by semicolons, paired by position with `values`: "COD_PREN;COD_TALL"
    // goes with {2.0, "32"}.
    QString keys;
    QVariantList values;
    QStringList shown;
    QStringList messages;
};

// Gives each test a sink that answers lookups by itself. A test that needs another kind of sink
// registers its own and puts this one back before its own goes out of scope.
class WindowLookup : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // Registered after the base set-up, so boxes raised while the module starts do not end up
        // in `messages`.
        host::setDialogSink(&sink);
    }
    void TearDown() override {
        // The sink is a member and is registered by address, so it is unregistered before the
        // fixture goes away.
        host::setDialogSink(nullptr);
        ModuleFixture::TearDown();
    }
    // The choice must be set before the click, because the whole lookup runs within click(); when
    // it returns, the fields already hold the picked row or are unchanged.
    void pick(host::TQPField* button, const QString& keys, const QVariantList& values) {
        sink.keys = keys;
        sink.values = values;
        button->click();
    }
    PickingSink sink;
};

TEST_F(WindowLookup, InsertsAnAssignmentChosenThroughTheLookups) {
    host::SClientDataSet* q = DtmRlEmtal->QryRlEmtal;
    FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbInsert);
    ASSERT_EQ(q->State(), host::dsInsert);
    pick(FrmRlEmtal->QPFEmpleado, QStringLiteral("COD_EMPL"), {200.0});
    // The button keeps the query it ran, so it can be compared afterwards. The company of the
    // session, 1, is written into the text itself.
    EXPECT_EQ(FrmRlEmtal->QPFEmpleado->SQL,
              (QStringList{QStringLiteral(" SELECT cod_empl, ape_empl, nom_empl FROM rl_emple "),
                           QStringLiteral(" WHERE cod_empr = 1")}));
    EXPECT_EQ(q->FieldByName(QStringLiteral("DtfNomEmpleado"))->AsString(),
              QStringLiteral("LUIS ROJAS"));
    pick(FrmRlEmtal->QPFDET_TALL, QStringLiteral("COD_PREN;COD_TALL"), {2.0, QStringLiteral("32")});
    // The comparison is by exact text, so the different spacing around the equals sign in this
    // lookup matters.
    EXPECT_EQ(FrmRlEmtal->QPFDET_TALL->SQL.last(), QStringLiteral(" WHERE COD_EMPR =1"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("DtfNmbTalPren"))->AsString(),
              QStringLiteral("TREINTA Y DOS"));
    // The accepted row's keys are left on the button as text, in key order: the number 2.0 becomes
    // "2".
    EXPECT_EQ(FrmRlEmtal->QPFDET_TALL->Valores,
              (QStringList{QStringLiteral("2"), QStringLiteral("32")}));
    FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbPost);
    EXPECT_EQ(q->State(), host::dsBrowse);
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'\n').toStdString();
    // Reads the row back with a query of its own, since the dataset could show the size without
    // having stored it.
    EXPECT_EQ(scalar("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = 200 AND "
                     "COD_PREN = 2"),
              QVariant(QStringLiteral("32")));
    // One title for each opening, in order, so this also shows that neither lookup opened twice.
    // The leading blank is part of the title.
    EXPECT_EQ(sink.shown, (QStringList{QStringLiteral(" Lista de Empleado"),
                                       QStringLiteral(" Lista de Tallas / Prendas")}));
}

// The text the grid shows in `column` of the current row.
QString gridCell(int column) {
    // The dataset says which grid row the current record occupies, so this also works for a record
    // still being inserted. Column 1 holds the applicant's name and column 3 the garment's.
    host::TQuendalDBgrid* grid = FrmRlEmtal->DBGFrm;
    const int row = DtmRlEmtal->QryRlEmtal->DisplayRow();
    return grid->model()->index(row, column).data().toString();
}

TEST_F(WindowLookup, NamesShowInTheDetailAndTheGridAsSoonAsTheirCodesAreKnown) {
    FrmRlEmtal->QNvgdrFrm->BtnClick(host::TQNavegador::nbInsert);
    pick(FrmRlEmtal->QPFEmpleado, QStringLiteral("COD_EMPL"), {200.0});
    EXPECT_EQ(FrmRlEmtal->DBEdtDtfNomEmpleado->text(), QStringLiteral("LUIS ROJAS"));
    EXPECT_EQ(gridCell(1), QStringLiteral("LUIS ROJAS"));
    pick(FrmRlEmtal->QPFDET_TALL, QStringLiteral("COD_PREN;COD_TALL"), {2.0, QStringLiteral("32")});
    EXPECT_EQ(FrmRlEmtal->DBEdit1->text(), QStringLiteral("TREINTA Y DOS"));
    EXPECT_EQ(FrmRlEmtal->DBEdtDtfNomPrenda->text(), QStringLiteral("PANTALON"));
    EXPECT_EQ(gridCell(3), QStringLiteral("PANTALON"));
    // A code typed by hand shows its name once the edit is left.
    host::TDBEdit* code = FrmRlEmtal->DBEdtCOD_EMPL;
    // With the old code selected, the first digit replaces it; otherwise 100 would be added to the
    // 200 left by the lookup.
    code->selectAll();
    for (const QChar digit : QStringLiteral("100")) {
        // Qt numbers the digit keys consecutively, so '1' becomes Key_0 + 1, which is Key_1. The
        // text argument is what the edit inserts.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier,
                        QString(digit));
        QApplication::sendEvent(code, &press);
    }
    // While the edit is being typed in, the name still belongs to 200: the field takes the new
    // code only when the edit is finished.
    EXPECT_EQ(FrmRlEmtal->DBEdtDtfNomEmpleado->text(), QStringLiteral("LUIS ROJAS"));
    // Sent by hand, because the events above go straight to the widget and the focus never leaves
    // it.
    emit code->editingFinished();
    EXPECT_EQ(FrmRlEmtal->DBEdtDtfNomEmpleado->text(), QStringLiteral("ANA MARIA PEREZ GOMEZ"));
    EXPECT_EQ(gridCell(1), QStringLiteral("ANA MARIA PEREZ GOMEZ"));
    DtmRlEmtal->QryRlEmtal->Cancel();
}

TEST_F(WindowLookup, ApplicantLookupDoesNothingOutsideInsertion) {
    // A marker: if the click built its query before checking the state, this text would be
    // replaced.
    FrmRlEmtal->QPFEmpleado->SQL = QStringList{QStringLiteral("anterior")};
    // Editing an existing record is not enough for the applicant lookup, since the code may be
    // chosen only for a new one.
    DtmRlEmtal->QryRlEmtal->Edit();
    pick(FrmRlEmtal->QPFEmpleado, QStringLiteral("COD_EMPL"), {200.0});
    EXPECT_TRUE(sink.shown.isEmpty());
    EXPECT_EQ(FrmRlEmtal->QPFEmpleado->SQL, QStringList{QStringLiteral("anterior")});
    // The garment-and-size lookup works while editing and changes both columns.
    pick(FrmRlEmtal->QPFDET_TALL, QStringLiteral("COD_PREN;COD_TALL"), {1.0, QStringLiteral("S")});
    // The count is 1 because of this lookup alone; the applicant's click above added nothing.
    EXPECT_EQ(sink.shown.size(), 1);
    EXPECT_EQ(DtmRlEmtal->QryRlEmtal->FieldByName(QStringLiteral("COD_TALL"))->AsString(),
              QStringLiteral("S"));
    DtmRlEmtal->QryRlEmtal->Cancel();
    DtmRlEmtal->QryRlEmtal->First();
    pick(FrmRlEmtal->QPFDET_TALL, QStringLiteral("COD_PREN;COD_TALL"), {1.0, QStringLiteral("S")});
    EXPECT_EQ(sink.shown.size(), 1); // browsing: ignored
}

// Plays the lookup dialog by keyboard: Tab to the search box, type, Enter.
class KeyboardSink final : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType, int) override {
        messages << text;
        return host::OK;
    }
    int execModal(QObject& dialog) override {
        auto* captura = qobject_cast<TCaptura*>(&dialog);
        if (!captura)
            return 0;
        // Remembered before the dialog is shown, since activating the dialog changes the active
        // window.
        QWidget* caller = QApplication::activeWindow();
        captura->setResult(host::mrNone);
        captura->show();
        captura->activateWindow();
        // Keys are sent to the focus widget, which is dependable only once the window is active.
        // On a timeout the lookup ends with 0, as if nothing had been chosen.
        if (!QTest::qWaitForWindowActive(captura))
            return 0;
        // The limit of 12 keeps the loop finite if Tab cannot reach the search box; the text then
        // goes to whichever control has the focus.
        for (int tab = 0; tab < 12 && QApplication::focusWidget() != captura->edtBusqueda; ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), search);
        // No button is clicked here: Enter itself must accept the row, or the result stays mrNone
        // and the caller's fields stay empty.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        captura->hide();
        // As a closing modal dialog does, the caller's window becomes active again.
        if (caller) {
            caller->activateWindow();
            if (!QTest::qWaitForWindowActive(caller))
                return 0;
        }
        return captura->result();
    }
    QString search;
    QStringList messages;
};

TEST_F(WindowLookup, AClerkInsertsAnAssignmentByKeyboardAlone) {
    KeyboardSink keyboard;
    host::setDialogSink(&keyboard);
    // The focus is looked up again for each key, because the previous key may have moved it. A
    // failed assertion leaves only this lambda, not the test.
    const auto key = [](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no focus for key " << key;
        QTest::keyClick(focus, key);
    };
    FrmRlEmtal->show();
    FrmRlEmtal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FrmRlEmtal));
    FrmRlEmtal->DBGFrm->setFocus();
    key(Qt::Key_Insert);
    key(Qt::Key_Return); // to the detail, at the applicant code
    ASSERT_EQ(QApplication::focusWidget(), FrmRlEmtal->DBEdtCOD_EMPL);
    keyboard.search = QStringLiteral("200");
    // F9 in the code edit opens the applicant lookup, and the sink types "200" there before this
    // call returns.
    key(Qt::Key_F9);
    EXPECT_EQ(FrmRlEmtal->DBEdtDtfNomEmpleado->text(), QStringLiteral("LUIS ROJAS"));
    // From the code, Tab goes to the applicant button and then to the garment and size button,
    // passing over the display-only name.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), FrmRlEmtal->QPFEmpleado);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), FrmRlEmtal->QPFDET_TALL);
    // The search takes the garment code; garment 2 leads to size 32, shown below as TREINTA Y DOS.
    keyboard.search = QStringLiteral("2");
    key(Qt::Key_Space);
    EXPECT_EQ(FrmRlEmtal->DBEdit1->text(), QStringLiteral("TREINTA Y DOS"));
    // F10 posts the record, as the browse state and the stored row then confirm.
    key(Qt::Key_F10);
    EXPECT_EQ(DtmRlEmtal->QryRlEmtal->State(), host::dsBrowse);
    EXPECT_EQ(scalar("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = 200 AND "
                     "COD_PREN = 2"),
              QVariant(QStringLiteral("32")));
    EXPECT_TRUE(keyboard.messages.isEmpty()) << keyboard.messages.join(u'\n').toStdString();
    // `keyboard` is local, so the fixture's sink takes over before it is destroyed.
    host::setDialogSink(&sink);
}

// Writes down, each time the lookup dialog shows, whether its grid shows all its columns and
// how far it is scrolled; then scrolls it to the right and cancels.
class ColumnsSink final : public host::DialogSink {
public:
    int messageBox(const QString&, host::MsgType, int) override { return host::OK; }
    int execModal(QObject& dialog) override {
        auto* captura = qobject_cast<TCaptura*>(&dialog);
        if (!captura)
            return 0;
        captura->show();
        // Lets pending layout and resize events run, so the widths measured below are those of the
        // dialog as shown.
        QApplication::processEvents();
        host::TQuendalDBgrid* grid = captura->DBGrid1;
        int columns = 0;
        for (int column = 0; column < grid->VisibleColumnCount(); ++column)
            columns += grid->ColumnWidth(column);
        counts << grid->VisibleColumnCount();
        widths << columns;
        // The viewport leaves out the frame and the vertical scroll bar, so it is the room the
        // columns really have.
        visible << grid->viewport()->width();
        scrolled << grid->horizontalScrollBar()->value();
        // Leaves the grid at its far right on purpose: the next opening reads 0 only if the dialog
        // goes back to the left.
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        captura->hide();
        return host::mrCancel;
    }
    QList<int> counts;
    QList<int> widths;
    QList<int> visible;
    QList<int> scrolled;
};

TEST_F(WindowLookup, TheSizeLookupShowsItsThreeColumnsFromTheLeftEveryTime) {
    ColumnsSink columns;
    host::setDialogSink(&columns);
    DtmRlEmtal->QryRlEmtal->Edit();
    // Opened twice because the first opening ends scrolled to the right, and only the second can
    // show that this was undone.
    FrmRlEmtal->QPFDET_TALL->click();
    FrmRlEmtal->QPFDET_TALL->click();
    DtmRlEmtal->QryRlEmtal->Cancel();
    host::setDialogSink(&sink);
    EXPECT_EQ(columns.counts, (QList<int>{3, 3}));
    ASSERT_EQ(columns.widths.size(), 2);
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        // If the columns together are no wider than the viewport, all three can be seen without
        // scrolling.
        EXPECT_LE(columns.widths[shown], columns.visible[shown]);
        EXPECT_EQ(columns.scrolled[shown], 0);
    }
}

// The garment of each size is named beside its code; searching still takes the code.
TEST_F(WindowLookup, TheSizeLookupNamesTheGarmentOfEachSize) {
    struct ShownSink final : host::DialogSink {
        int messageBox(const QString&, host::MsgType, int) override { return host::OK; }
        int execModal(QObject& dialog) override {
            auto* captura = qobject_cast<TCaptura*>(&dialog);
            if (!captura)
                return 0;
            captura->show();
            const QAbstractItemModel* rows = captura->DBGrid1->model();
            for (int row = 0; row < rows->rowCount(); ++row)
                garments << rows->index(row, 0).data().toString();
            // No Enter follows: the dataset must move while the text is typed, and the size is
            // read straight afterwards. "2" has to find garment 2 although its cell reads "2 -
            // PANTALON".
            QTest::keyClicks(captura->edtBusqueda, QStringLiteral("2"));
            found = captura->CdsTmp->FieldByName(QStringLiteral("COD_TALL"))->AsString();
            captura->hide();
            return host::mrCancel;
        }
        QStringList garments;
        QString found;
    } shown;
    host::setDialogSink(&shown);
    DtmRlEmtal->QryRlEmtal->Edit();
    FrmRlEmtal->QPFDET_TALL->click();
    DtmRlEmtal->QryRlEmtal->Cancel();
    host::setDialogSink(&sink);
    EXPECT_TRUE(shown.garments.contains(QStringLiteral("1 - CAMISA")))
        << shown.garments.join(u'\n').toStdString();
    EXPECT_TRUE(shown.garments.contains(QStringLiteral("2 - PANTALON")));
    EXPECT_EQ(shown.found, QStringLiteral("32"));
}

// A lookup that opens on its rows sends the reading of its columns and that of its rows in one
// batch, each run once and in the order the dialog asks for them.
TEST_F(WindowLookup, ALookupsOpeningReadsTravelTogether) {
    DtmRlEmtal->QryRlEmtal->Edit();
    // take() hands over the requests recorded so far; dropping them and clearing the batches
    // leaves just what the lookup sends.
    take();
    recording_->batches.clear();
    pick(FrmRlEmtal->QPFPrenda, QStringLiteral("COD_PREN"), {2.0});
    // Taken before the Cancel below, so that requests made by cancelling are not counted.
    const QList<Request> sent = take();
    EXPECT_EQ(sink.shown, QStringList{QStringLiteral(" Lista de Prendas")});
    EXPECT_EQ(DtmRlEmtal->QryRlEmtal->FieldByName(QStringLiteral("COD_PREN"))->AsInteger(), 2);
    DtmRlEmtal->QryRlEmtal->Cancel();
    ASSERT_FALSE(recording_->batches.isEmpty());
    EXPECT_EQ(recording_->batches.first(), 2);
    QStringList lookup;
    for (const Request& request : sent) {
        // simplified() folds line breaks and repeated blanks, so the comparison does not depend on
        // how the query is laid out.
        if (const QString text = request.commandText.simplified();
            text.contains(QLatin1String("FROM BI_PREND WHERE COD_EMPR = 1")))
            lookup.append(text);
    }
    // The condition 1=0 returns no rows, so the first query brings only the columns; the second
    // brings the rows.
    EXPECT_EQ(lookup,
              (QStringList{QStringLiteral("SELECT COD_PREN, NOM_PREN, MAT_PREN FROM BI_PREND "
                                          "WHERE COD_EMPR = 1 AND 1=0"),
                           QStringLiteral("SELECT COD_PREN, NOM_PREN, MAT_PREN FROM BI_PREND "
                                          "WHERE COD_EMPR = 1")}));
}

// The size lookup's names of the garments in its first rows are read together once its rows
// came, each garment once: the same reads as one by one, in one batch.
TEST_F(WindowLookup, TheSizeLookupReadsTheNamesOfItsGarmentsTogether) {
    DtmRlEmtal->QryRlEmtal->Edit();
    take();
    recording_->batches.clear();
    pick(FrmRlEmtal->QPFDET_TALL, QStringLiteral("COD_PREN;COD_TALL"), {2.0, QStringLiteral("32")});
    DtmRlEmtal->QryRlEmtal->Cancel();
    QVariantList named;
    for (const Request& request : take()) {
        // One entry for each name read, in order and with repeats kept, so a garment asked for
        // twice would show up in the list.
        if (request.commandText.startsWith(QLatin1String("SELECT NOM_PREN FROM BI_PREND")))
            named.append(request.param(QStringLiteral("PRENDA")));
    }
    // Then the names of the record picked, as it is edited.
    ASSERT_GE(recording_->batches.size(), 2);
    EXPECT_EQ(recording_->batches[0], 2) << "the lookup's columns and rows";
    EXPECT_EQ(recording_->batches[1], named.size()) << "every name in the second batch";
    // Garments 1 and 2, once each, which makes the second batch two requests long.
    EXPECT_EQ(named, (QVariantList{1.0, 2.0}));
}

} // namespace
