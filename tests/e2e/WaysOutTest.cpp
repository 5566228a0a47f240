// Every way out of a changed record, inserting and editing, on the real plug-in with the
// desktop's own dialogs, each answered with Esc: the change is asked about or kept, never
// dropped.
#include "RealDesk.h"

#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QPField.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Answers every dialog that comes up with Esc while it lives, writing down what each said.
class EscapeEverything {
public:
    EscapeEverything() {
        // A modal dialog runs its own event loop, so the timer keeps firing while the way out is
        // blocked inside it. This object must therefore exist before the way out is taken.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A dialog that is not yet active is left for the next tick, 10 ms later, as the key
            // could go to another window.
            if (!dialog || QApplication::activeWindow() != dialog)
                return;
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            // Noted before the key is sent, as the dialog may be gone afterwards. Message boxes
            // are known by their text, other dialogs by their object name.
            said << (box ? box->text() : dialog->objectName());
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                            Qt::Key_Escape);
        });
        timer_.start(10);
    }
    QStringList said;

private:
    // Destroying the timer ends its connection, so the lambda cannot run on a destroyed object.
    QTimer timer_;
};

struct WayOut {
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char* name;
    // The window asks before anything is lost; false: it keeps the change without a question.
    bool asks;
    std::function<void(QWidget& window)> take;
};

void trigger(QWidget& window, const char* action) {
    // The name must belong to an action of the window, since the result is used at once.
    window.findChild<QAction*>(QString::fromLatin1(action))->trigger();
}

const WayOut kWaysOut[] = {
    {"Esc", true, [](QWidget&) { key(Qt::Key_Escape); }},
    {"F5", true, [](QWidget&) { key(Qt::Key_F5); }},
    {"company_change", true,
     [](QWidget& window) {
         auto* companies = window.findChild<host::TQsCmbCodigo*>(QStringLiteral("cmbEmpresa"));
         companies->setCurrentIndex(1);
         // Setting the index from code does not emit activated, which a combo box keeps for the
         // user's own choice, so it is emitted by hand.
         emit companies->activated(1);
     }},
    {"query_by_example", true, [](QWidget&) { key(Qt::Key_Q, Qt::ControlModifier); }},
    {"close", true, [](QWidget& window) { window.close(); }},
    {"size_lookup_cancelled", false,
     [](QWidget& window) {
         window.findChild<host::TQPField*>(QStringLiteral("QPFDET_TALL"))->click();
     }},
    {"new_record", false, [](QWidget&) { key(Qt::Key_Insert); }},
    {"search", false,
     [](QWidget&) {
         key(Qt::Key_F, Qt::ControlModifier);
         // The focus is looked up again after Ctrl+F, so the letter goes wherever the search has
         // put the keyboard.
         QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A"));
     }},
    {"sort", false, [](QWidget&) { key(Qt::Key_O, Qt::ControlModifier); }},
    {"export", false, [](QWidget& window) { trigger(window, "actExportarCsv"); }},
    {"history", false, [](QWidget&) { key(Qt::Key_H, Qt::ControlModifier); }},
};

class RealWaysOut : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RealWaysOut, AskFirstOrKeepTheChange) {
    const WayOut& way = kWaysOut[std::get<0>(GetParam())];
    const bool inserting = std::get<1>(GetParam());
    RealDesk desk;
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.active);
    host::TDataSet& assignments = *desk.assignments;
    // Inserting: an applicant without garment 1; editing: one with it, given another size.
    const QVariantList record = firstRow(
        desk.path,
        QStringLiteral("SELECT e.COD_EMPL, (SELECT s.COD_TALL FROM BI_PRTAL s WHERE s.COD_EMPR "
                       "= 1 AND s.COD_PREN = 1 AND s.COD_TALL <> COALESCE(t.COD_TALL, '') LIMIT "
                       "1) FROM RL_EMPLE e LEFT JOIN RL_EMTAL t ON t.COD_EMPR = 1 AND t.COD_EMPL "
                       "= e.COD_EMPL AND t.COD_PREN = 1 WHERE e.COD_EMPR = 1 AND t.COD_EMPL IS %1 "
                       "NULL LIMIT 1")
            .arg(inserting ? QString() : QStringLiteral("NOT")));
    ASSERT_EQ(record.size(), 2);
    const QString applicant = record.at(0).toString();
    const QString size = record.at(1).toString();
    // Reads the file through a connection of its own, so it sees what was really saved and not
    // what the window holds. No row gives an empty text.
    const auto stored = [&] {
        return firstRow(desk.path, QStringLiteral("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = "
                                                  "1 AND COD_EMPL = %1 AND COD_PREN = 1")
                                       .arg(applicant))
            .value(0)
            .toString();
    };
    desk.grid->setFocus();
    if (inserting) {
        key(Qt::Key_Insert);
        assignments.FieldByName(QStringLiteral("COD_EMPL"))->SetAsString(applicant);
        assignments.FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(1);
    } else {
        ASSERT_TRUE(
            assignments.Locate(QStringLiteral("COD_EMPL;COD_PREN"), {applicant.toDouble(), 1.0}));
        key(Qt::Key_F2);
    }
    ASSERT_EQ(assignments.State(), inserting ? host::dsInsert : host::dsEdit);
    const host::TDataSetState editing = assignments.State();
    assignments.FieldByName(QStringLiteral("COD_TALL"))->SetAsString(size);

    // Created only now, so that it answers nothing during the preparation above.
    EscapeEverything user;
    way.take(*desk.window);
    desk.reactivate();

    // The state alone is not enough: if Insert saved the first record and began another, the state
    // would be dsInsert again, but without this size.
    const bool pending = assignments.State() == editing &&
                         assignments.FieldByName(QStringLiteral("COD_TALL"))->AsString() == size;
    EXPECT_TRUE(pending || stored() == size)
        << "state " << assignments.State() << ", stored " << stored().toStdString() << ", said "
        << user.said.join(u'|').toStdString();
    if (way.asks) {
        // If no dialog came up, value(0) is an empty text and the check fails without reading past
        // the list.
        EXPECT_EQ(user.said.value(0), QStringLiteral("¿Desea guardar los cambios?"));
        EXPECT_TRUE(pending) << "Esc is Cancelar: the record stays as it was";
        // RealDesk starts with Tag at 1, so a cancelled company change must leave it there.
        EXPECT_EQ(host::Application()->Tag, 1);
        EXPECT_TRUE(desk.window->isVisible());
    }
    // Drops what is still pending, so that the module is unloaded without an open edit.
    if (assignments.State() != host::dsBrowse)
        assignments.Cancel();
}

// Eleven ways out, each inserting and editing, make 22 tests, with names such as "F5_inserting"
// and "F5_editing".
INSTANTIATE_TEST_SUITE_P(RealWindow, RealWaysOut,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWaysOut))),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::string(kWaysOut[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_inserting" : "_editing");
                         });

} // namespace
