/*
 * Tests a navigator bar against a real dataset, joined to it by a data source. Some tests move the
 * dataset and read back which buttons are enabled; others press buttons, or send keys to another
 * widget in the window, and check the dataset's record number, state and field values. Questions
 * to the user go to the fixture's sink, whose answer function stands in for the user and whose
 * lists record what was asked. Where saving or deleting matters, the count is read from the
 * database with a separate query, so a change held only in the dataset does not pass for a stored
 * one.
 */
#include "WidgetFixture.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/WidgetDialogs.h"
#include "host/widgets/data/QNavegador.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace host;

namespace {

using Nav = TQNavegador;

// The members are destroyed in reverse order of declaration: the navigator goes first, then the
// source, then the dataset. Keep that order, since the navigator is given a pointer to the source
// and the source one to the dataset.
class NavigatorTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        assignments = assignmentsOfCompanyOne();
        assignments->Open();
        source.SetDataSet(assignments.get());
        navigator.SetDataSource(&source);
    }

    // The enabled buttons, in NavButton order.
    QList<Nav::NavButton> enabled() const {
        QList<Nav::NavButton> result;
        for (int i = Nav::nbFirst; i <= Nav::nbRefresh; ++i) {
            const auto button = static_cast<Nav::NavButton>(i);
            // Each pass also checks that the widget on screen agrees with the navigator's own
            // answer, so every caller of this helper tests both.
            EXPECT_EQ(navigator.Button(button)->isEnabled(), navigator.ButtonEnabled(button));
            if (navigator.ButtonEnabled(button))
                result << button;
        }
        return result;
    }

    int storedCount() {
        // Counts rows in the table itself, so a record still being inserted in the dataset is not
        // included.
        return column("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1").value(0).toInt();
    }

    std::unique_ptr<SClientDataSet> assignments;
    TDataSource source;
    TQNavegador navigator;
};

TEST_F(NavigatorTest, ButtonsFollowTheDatasetsStateAndPosition) {
    // A situation is reached by running a function on the open dataset, and the buttons listed
    // must be exactly those enabled, in the order enabled() collects them.
    struct Case {
        const char* situation;
        std::function<void(TDataSet&)> reach;
        QList<Nav::NavButton> enabled;
    };
    const QList<Case> cases{
        {"first record",
         [](TDataSet& d) { d.First(); },
         {Nav::nbNext, Nav::nbLast, Nav::nbInsert, Nav::nbDelete, Nav::nbEdit, Nav::nbRefresh}},
        {"middle",
         [](TDataSet& d) { d.SetRecNo(3); },
         {Nav::nbFirst, Nav::nbPrior, Nav::nbNext, Nav::nbLast, Nav::nbInsert, Nav::nbDelete,
          Nav::nbEdit, Nav::nbRefresh}},
        {"back at the first by prior",
         [](TDataSet& d) {
             // Arrives at record 1 by stepping back from 2 instead of calling First(). The
             // expected buttons are the same as for the first record, so First and Prior must go
             // off here too.
             d.SetRecNo(2);
             d.Prior();
         },
         {Nav::nbNext, Nav::nbLast, Nav::nbInsert, Nav::nbDelete, Nav::nbEdit, Nav::nbRefresh}},
        {"last record",
         [](TDataSet& d) { d.Last(); },
         {Nav::nbFirst, Nav::nbPrior, Nav::nbInsert, Nav::nbDelete, Nav::nbEdit, Nav::nbRefresh}},
        {"editing",
         [](TDataSet& d) {
             // Record 3 has neighbours on both sides, so the four moves stay enabled and the only
             // difference from the middle case is that Post and Cancel replace Edit.
             d.SetRecNo(3);
             d.Edit();
         },
         {Nav::nbFirst, Nav::nbPrior, Nav::nbNext, Nav::nbLast, Nav::nbInsert, Nav::nbDelete,
          Nav::nbPost, Nav::nbCancel, Nav::nbRefresh}},
        {"closed", [](TDataSet& d) { d.Close(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // Every case starts from an open dataset with no edit pending, whatever the one before
        // left behind: a closed dataset is reopened, and Cancel drops the edit begun by the
        // editing case.
        if (!assignments->Active())
            assignments->Open();
        assignments->Cancel();
        c.reach(*assignments);
        EXPECT_EQ(enabled(), c.enabled);
    }
}

TEST_F(WidgetFixture, NavigatorLeavesTheRecordsNotFetchedYetUntilAMoveNeedsThem) {
    auto numbers = query("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                         "WHERE I < 5000) SELECT I AS NUM FROM N");
    numbers->Open();
    TDataSource source;
    source.SetDataSet(numbers.get());
    TQNavegador navigator;
    navigator.SetDataSource(&source);
    // The rest of the test means something only if opening left records unread; 5000 rows are
    // generated for that purpose.
    ASSERT_FALSE(numbers->AllRecordsFetched());
    EXPECT_TRUE(navigator.ButtonEnabled(Nav::nbNext));
    EXPECT_TRUE(navigator.ButtonEnabled(Nav::nbLast));
    EXPECT_FALSE(numbers->AllRecordsFetched()) << "enabling the buttons fetched every record";
    // Going to the last record needs the whole result, so the record number becomes 5000 and the
    // forward buttons go off.
    navigator.BtnClick(Nav::nbLast);
    EXPECT_EQ(numbers->RecNo(), 5000);
    EXPECT_FALSE(navigator.ButtonEnabled(Nav::nbNext));
    EXPECT_FALSE(navigator.ButtonEnabled(Nav::nbLast));
}

// The steps form one chain, each starting from the record and state left by the previous one.
TEST_F(NavigatorTest, ButtonsActOnTheDataset) {
    navigator.BtnClick(Nav::nbLast);
    EXPECT_EQ(assignments->RecNo(), assignments->RecordCount());
    navigator.BtnClick(Nav::nbPrior);
    EXPECT_EQ(assignments->RecNo(), assignments->RecordCount() - 1);
    navigator.BtnClick(Nav::nbFirst);
    EXPECT_EQ(assignments->RecNo(), 1);
    // Goes through the button's own click signal, while the other steps call BtnClick directly.
    navigator.Button(Nav::nbNext)->click();
    EXPECT_EQ(assignments->RecNo(), 2);
    navigator.BtnClick(Nav::nbEdit);
    EXPECT_EQ(assignments->State(), dsEdit);
    assignments->FieldByName("ACT_USUA")->SetAsString("NAVEGA");
    navigator.BtnClick(Nav::nbPost);
    EXPECT_EQ(assignments->State(), dsBrowse);
    // The posted value must still be there after the refresh.
    navigator.BtnClick(Nav::nbRefresh);
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), "NAVEGA");
    navigator.BtnClick(Nav::nbInsert);
    EXPECT_EQ(assignments->State(), dsInsert);
    navigator.BtnClick(Nav::nbCancel);
    EXPECT_EQ(assignments->State(), dsBrowse);

    // Hidden buttons do nothing, also when asked directly.
    navigator.SetVisibleButtons({Nav::nbFirst, Nav::nbPrior, Nav::nbNext, Nav::nbLast});
    EXPECT_TRUE(navigator.Button(Nav::nbDelete)->isHidden());
    EXPECT_FALSE(navigator.Button(Nav::nbNext)->isHidden());
    // Edit is not in the visible set, so the call must leave the dataset browsing.
    navigator.BtnClick(Nav::nbEdit);
    EXPECT_EQ(assignments->State(), dsBrowse);
}

TEST_F(NavigatorTest, DeleteAsksForConfirmationFirst) {
    const int before = storedCount();
    assignments->SetRecNo(2);
    const QVariant applicant = assignments->FieldValues("COD_EMPL");

    sink.answer = [](const QString&) { return int(No); };
    navigator.BtnClick(Nav::nbDelete);
    // Comparing the whole list also proves that the question was asked just once.
    EXPECT_EQ(sink.messages, QStringList{"¿Eliminar el registro?"});
    EXPECT_EQ(sink.types.value(0), MsgType::Confirmation);
    EXPECT_EQ(sink.defaults.value(0), int(No));
    EXPECT_EQ(storedCount(), before);
    EXPECT_EQ(assignments->RecordCount(), before);

    sink.answer = [](const QString&) { return int(Yes); };
    navigator.BtnClick(Nav::nbDelete);
    // The sink's list was not cleared after the refusal, so the second question makes two.
    EXPECT_EQ(sink.messages.size(), 2);
    EXPECT_EQ(storedCount(), before - 1);
    EXPECT_EQ(assignments->RecordCount(), before - 1);
}

TEST_F(NavigatorTest, EnterInTheRealDeleteConfirmationKeepsTheRecord) {
    const int before = storedCount();
    QString defaultButton;
    // Queued before the click because the message box blocks BtnClick until it is answered. The
    // box's own event loop runs this function, which presses Return in it; the locals captured by
    // reference are still alive then.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (box->defaultButton())
                defaultButton = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
        },
        Qt::QueuedConnection);
    installWidgetDialogSink();
    navigator.BtnClick(Nav::nbDelete);
    // Puts the fixture's sink back after the real dialogs were installed for this one click.
    setDialogSink(&sink);
    // The ampersand is Qt's mnemonic marker and is part of the button's text.
    EXPECT_EQ(defaultButton, "&No");
    EXPECT_EQ(storedCount(), before);
}

// Escape on a new record and refreshing an edited one ask before the values are lost.
TEST_F(NavigatorTest, UnsavedValuesAreSavedDroppedOrKeptAsTheUserAnswers) {
    struct Case {
        const char* situation;
        Nav::NavButton button;
        int answer;
        // State expected after the answer; the next field is how many rows the case adds to the
        // table.
        TDataSetState after;
        int stored;
    };
    const Case cases[] = {
        {"Escape, Sí", Nav::nbCancel, Yes, dsBrowse, 1},
        {"Escape, No", Nav::nbCancel, No, dsBrowse, 0},
        {"Escape, Cancelar", Nav::nbCancel, Cancel, dsInsert, 0},
        {"refresh, Sí", Nav::nbRefresh, Yes, dsBrowse, 1},
        {"refresh, No", Nav::nbRefresh, No, dsBrowse, 0},
        {"refresh, Cancelar", Nav::nbRefresh, Cancel, dsInsert, 0},
    };
    // Applicant and garment pairs of company 1 without an assignment, as applicant * 1000 +
    // garment.
    const QVariantList free =
        column("SELECT e.COD_EMPL * 1000 + p.COD_PREN FROM RL_EMPLE e JOIN BI_PREND p ON "
               "p.COD_EMPR = e.COD_EMPR WHERE e.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM "
               "RL_EMTAL t WHERE t.COD_EMPR = 1 AND t.COD_EMPL = e.COD_EMPL AND t.COD_PREN = "
               "p.COD_PREN) LIMIT 6");
    // One unused pair for each case, so a row saved by an earlier case cannot collide with a later
    // one.
    ASSERT_EQ(free.size(), 6);
    int stored = storedCount();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.situation);
        sink.messages.clear();
        sink.answer = [&](const QString&) { return c.answer; };
        assignments->Insert();
        // Splits the combined number again: 12007 gives applicant 12 and garment 7. This holds
        // only for garment codes below 1000.
        const qint64 pair = free.at(qsizetype(i)).toLongLong();
        assignments->FieldByName("COD_EMPR")->SetAsInteger(1);
        assignments->FieldByName("COD_EMPL")->SetAsFloat(double(pair / 1000));
        assignments->FieldByName("COD_PREN")->SetAsFloat(double(pair % 1000));
        assignments->FieldByName("ACT_USUA")->SetAsString("NUEVO");
        navigator.BtnClick(c.button);
        EXPECT_EQ(sink.messages, QStringList{"¿Desea guardar los cambios?"});
        EXPECT_EQ(sink.defaults.last(), int(Yes));
        EXPECT_EQ(assignments->State(), c.after);
        // Answering Cancelar must keep both the insertion and what was typed.
        if (c.after == dsInsert) {
            EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), "NUEVO");
        }
        // Ends the insertion that Cancelar leaves open, so that the next case begins afresh.
        assignments->Cancel();
        // A running total, because saved rows stay in the table: the two Sí cases leave it two
        // higher at the end.
        stored += c.stored;
        EXPECT_EQ(storedCount(), stored);
    }
    // Nothing typed: Escape cancels without asking.
    sink.messages.clear();
    assignments->Insert();
    navigator.BtnClick(Nav::nbCancel);
    EXPECT_EQ(assignments->State(), dsBrowse);
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(NavigatorTest, HintsDefaultToSpanishAndFlatMakesAutoRaisedButtons) {
    EXPECT_EQ(
        navigator.Hints(),
        (QStringList{"Primero (Ctrl+Inicio)", "Anterior (Ctrl+RePág)", "Siguiente (Ctrl+AvPág)",
                     "Último (Ctrl+Fin)", "Insertar (Insert)", "Eliminar (Ctrl+Supr)",
                     "Editar (F2)", "Grabar (F10)", "Cancelar (Esc)", "Refrescar (F5)"}));
    EXPECT_EQ(navigator.Button(Nav::nbPost)->accessibleName(), "Grabar");
    navigator.SetHints({"Uno", "Dos"});
    // Hints missing from a shorter list read back as empty, whereas the empty list set next brings
    // the defaults back.
    EXPECT_EQ(navigator.Hints().mid(0, 3), (QStringList{"Uno", "Dos", ""}));
    navigator.SetHints({});
    EXPECT_EQ(navigator.Button(Nav::nbLast)->toolTip(), "Último (Ctrl+Fin)");
    navigator.SetFlat(true);
    EXPECT_TRUE(navigator.Button(Nav::nbFirst)->autoRaise());
}

TEST_F(NavigatorTest, ShortcutsWorkAnywhereInTheNavigatorsWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QToolButton(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(other);
    auto* shown = new TQNavegador(&window);
    shown->SetDataSource(&source);
    layout->addWidget(shown);
    window.show();
    window.activateWindow();
    // Qt delivers window shortcuts only in the active window, so the keys below would do nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus and the keys go to a button outside the navigator, so only shortcuts covering the
    // whole window can move the dataset.
    other->setFocus();

    QTest::keyClick(other, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(assignments->RecNo(), assignments->RecordCount());
    QTest::keyClick(other, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(assignments->RecNo(), 1);
    QTest::keyClick(other, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(assignments->RecNo(), 2);
    QTest::keyClick(other, Qt::Key_F2);
    EXPECT_EQ(assignments->State(), dsEdit);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(assignments->State(), dsBrowse);
    QTest::keyClick(other, Qt::Key_Insert);
    EXPECT_EQ(assignments->State(), dsInsert);
    // Nothing was typed in the new record, so Escape drops it without a question.
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(assignments->State(), dsBrowse);
}

} // namespace
