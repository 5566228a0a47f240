// Every way out of a changed record in the window, while inserting and while editing: each one
// asks first or keeps the change; none drops it silently.
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

// Answers every question with Cancelar and refuses every dialog, writing both down.
class RefusingSink final : public host::DialogSink {
public:
    // The buttons are a set of bits: a question that offers Cancel gets Cancel, and a plain notice
    // gets OK.
    int messageBox(const QString& text, host::MsgType, int buttons) override {
        asked << text;
        return buttons & host::Cancel ? host::Cancel : host::OK;
    }
    // 0 is the result of a rejected dialog, so a lookup opened here ends without choosing
    // anything.
    int execModal(QObject& dialog) override {
        dialogs << dialog.objectName();
        return 0;
    }
    QStringList asked;
    QStringList dialogs;
};

// Sends the key to whatever has the focus, as a keyboard would. A failed assertion leaves only
// this function; the calling test goes on, already marked as failed.
void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, code, modifiers);
}

struct WayOut {
    const char* name;
    // The window's question before anything is lost; false: the change is kept without one.
    bool asks;
    // Run in the test's body, so that globals such as FrmRlEmtal are read then and not when the
    // table is built, before any window exists.
    std::function<void()> take;
};

// A test receives a position in this table as its parameter, and the name becomes part of the
// test's name, so names must be unique.
const WayOut kWaysOut[] = {
    {"Esc", true, [] { key(Qt::Key_Escape); }},
    {"F5", true, [] { key(Qt::Key_F5); }},
    {"company change", true,
     [] {
         // The index is set from code, so the test emits the signal itself to stand for the user's
         // choice.
         FrmRlEmtal->cmbEmpresa->SetItemIndex(1);
         emit FrmRlEmtal->cmbEmpresa->activated(1);
     }},
    {"query by example", true, [] { key(Qt::Key_Q, Qt::ControlModifier); }},
    {"close", true, [] { FrmRlEmtal->close(); }},
    {"size lookup cancelled", false, [] { FrmRlEmtal->QPFDET_TALL->click(); }},
    {"new record", false, [] { key(Qt::Key_Insert); }},
    {"search", false,
     [] {
         // The shortcut moves the focus to the search box, so the focused widget is asked for
         // again before typing.
         key(Qt::Key_F, Qt::ControlModifier);
         QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ANA"));
     }},
    {"sort", false, [] { key(Qt::Key_O, Qt::ControlModifier); }},
    {"export", false,
     [] {
         for (QAction* action : FrmRlEmtal->findChildren<QAction*>())
             if (action->objectName() == QLatin1String("actExportarCsv"))
                 action->trigger();
     }},
    {"history", false, [] { key(Qt::Key_H, Qt::ControlModifier); }},
};

// The parameter pairs a position in kWaysOut with whether the record is being inserted (true) or
// edited (false).
class WaysOut : public ModuleFixture, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        host::setDialogSink(&sink);
        FrmRlEmtal->show();
        FrmRlEmtal->activateWindow();
        // Without an active window no widget has the focus, and key() would have nowhere to send
        // its keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(FrmRlEmtal));
    }
    void TearDown() override {
        // The sink is a member of this fixture and dies with it, so it is taken out before the
        // base class closes things down.
        host::setDialogSink(nullptr);
        ModuleFixture::TearDown();
    }
    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    // Reads the field of the current record, including a value not posted yet; storedSize() reads
    // what the database holds.
    QString size() const { return q()->FieldByName(QStringLiteral("COD_TALL"))->AsString(); }
    // The size stored for the applicant's garment 1.
    QString storedSize(int applicant) const {
        return scalar(QStringLiteral("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                     "COD_EMPL = %1 AND COD_PREN = 1")
                          .arg(applicant))
            .toString();
    }
    RefusingSink sink;
};

TEST_P(WaysOut, AskFirstOrKeepTheChange) {
    const WayOut& way = kWaysOut[std::get<0>(GetParam())];
    const bool inserting = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(way.name) + (inserting ? " inserting" : " editing"));
    const int applicant = inserting ? 300 : 100;
    // The grid has to hold the focus, since the Insert and F2 below are sent to the focused
    // widget.
    FrmRlEmtal->DBGFrm->setFocus();
    if (inserting) {
        key(Qt::Key_Insert);
        ASSERT_EQ(q()->State(), host::dsInsert);
        q()->FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(applicant);
        q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(1);
    } else {
        ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
        key(Qt::Key_F2);
        ASSERT_EQ(q()->State(), host::dsEdit);
    }
    // S differs from the size stored for applicant 100, so this is a real change in both cases.
    q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    const host::TDataSetState editing = q()->State();

    way.take();

    // The change survives in one of two places: still in the field, with the data set in the same
    // state as before, or already in the database. A way out that posts first gives saved without
    // pending.
    const bool pending = q()->State() == editing && size() == QLatin1String("S");
    const bool saved = storedSize(applicant) == QLatin1String("S");
    EXPECT_TRUE(pending || saved) << "state " << q()->State() << ", stored "
                                  << storedSize(applicant).toStdString();
    if (way.asks) {
        // Comparing the whole list requires exactly one question; asking twice fails too.
        EXPECT_EQ(sink.asked, QStringList{QStringLiteral("¿Desea guardar los cambios?")});
        EXPECT_TRUE(pending) << "Cancelar keeps the record as it was";
        EXPECT_EQ(host::Application()->Tag, 1);
        // Matters above all for the close: a cancelled question must leave the window open.
        EXPECT_TRUE(FrmRlEmtal->isVisible());
    }
    // Drops a change still pending, so that closing the window afterwards finds no record being
    // edited.
    q()->Cancel();
}

// Eleven ways out, each both inserting and editing, make 22 tests.
INSTANTIATE_TEST_SUITE_P(Window, WaysOut,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWaysOut))),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so "company change" while editing becomes
                             // company_change_editing.
                             std::string name = kWaysOut[std::get<0>(info.param)].name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name + (std::get<1>(info.param) ? "_inserting" : "_editing");
                         });

// Reuses the setup and sink of WaysOut for tests that run once. They have no parameter, so they
// must not call GetParam().
class UntouchedRecord : public WaysOut {};

// Without a change there is nothing to ask about: Esc simply ends the edit or the insertion.
TEST_F(UntouchedRecord, EscEndsItWithoutAsking) {
    FrmRlEmtal->DBGFrm->setFocus();
    for (const Qt::Key start : {Qt::Key_F2, Qt::Key_Insert}) {
        key(start);
        // Makes sure the key did start an edit or an insertion; otherwise the check after Esc
        // would pass without testing anything.
        ASSERT_NE(q()->State(), host::dsBrowse);
        key(Qt::Key_Escape);
        EXPECT_EQ(q()->State(), host::dsBrowse);
    }
    EXPECT_TRUE(sink.asked.isEmpty()) << sink.asked.join(u'\n').toStdString();
}

} // namespace
