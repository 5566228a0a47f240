/*
 * Exercises the window for applicants' sizes through key, drop and input method events, direct
 * calls to its handlers and emitted signals, and reads the outcome from the widgets, the dataset,
 * the database and the calls recorded at the server. Many tests turn on the dataset's state: the
 * applicant code may change only while inserting, whichever way the change arrives. The company
 * tests replace the server's answer through `recording_->instead` and check what the window does
 * with the arguments that come back. A test with its own dialog sink must unregister it before the
 * sink is destroyed.
 */
#include "ModalSink.h"
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/DBComboBox.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/QInfoAyuda.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

class Window : public ModuleFixture {
protected:
    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    // The event goes straight to the widget, so the window need not be shown or have the focus.
    static void type(QWidget* widget, Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    }
    // Calls the grid's handler directly with the given column selected. The handler can change
    // `key`, and a returned 0 means that it discarded the key.
    static QChar gridKey(int column, QChar key) {
        FrmRlEmtal->DBGFrm->SetSelectedIndex(column);
        FrmRlEmtal->DBGFrmKeyPress(FrmRlEmtal->DBGFrm, key);
        return key;
    }
};

TEST_F(Window, GlobalsAreInPlaceBeforeTheMasterWindowsSetUp) {
    EXPECT_EQ(nombreProgEnPreparacion_, QStringLiteral("QRlEmtal"));
    EXPECT_EQ(campoLlaveEnPreparacion_, QStringLiteral("COD_EMPL"));
    EXPECT_EQ(parametroEnPreparacion_, 3);
    EXPECT_EQ(
        FrmRlEmtal->windowTitle(),
        QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Reclutamiento - Tallas de Postulantes"));
    EXPECT_EQ(FrmRlEmtal->ModulosReporte().size(), 1);
}

TEST_F(Window, ApplicantCodeAcceptsKeysOnlyWhileInserting) {
    host::TDBEdit* code = FrmRlEmtal->DBEdtCOD_EMPL;
    // The text before typing is the reference: outside insertion both the digit and the backspace
    // must leave it as it is.
    const QString shown = code->text();
    type(code, Qt::Key_5, QStringLiteral("5"));
    type(code, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(code->text(), shown);
    EXPECT_EQ(q()->State(), host::dsBrowse);
    // Edit state is tested apart from browsing, because an existing record can be edited while its
    // code stays fixed.
    q()->Edit();
    type(code, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(code->text(), shown);
    q()->Cancel();
    q()->Insert();
    type(code, Qt::Key_4, QStringLiteral("4"));
    type(code, Qt::Key_2, QStringLiteral("2"));
    type(code, Qt::Key_Backspace, QString(QChar(8)));
    // 4 and 2 give "42" and the backspace leaves "4", so while inserting both digits and backspace
    // get through.
    EXPECT_EQ(code->text(), QStringLiteral("4"));
    q()->Cancel();
}

// Every way a user could change the text of an edit other than typing characters.
struct Change {
    const char* way;
    std::function<void(QLineEdit&)> make;
};

// `text` is the character that comes with the key, a control character for combinations such as
// Ctrl+V; it stays empty for keys sent without one.
void press(QLineEdit& edit, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&edit, &event);
}

// Triggers the entry of the edit's own context menu that reads `entry` (Qt's English texts),
// when the menu offers it.
void contextMenu(QLineEdit& edit, const char* entry) {
    // Qt leaves the new menu to the caller, so the pointer deletes it on return.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (QAction* action : menu->actions()) {
        // An entry reads like "&Paste", a tab and its shortcut; cutting at the tab and removing
        // the ampersand leaves "Paste". Triggering a disabled entry does nothing.
        if (action->text().section(u'\t', 0, 0).remove(u'&') == QLatin1String(entry))
            action->trigger();
    }
}

// Each entry works on the edit as it finds it: pastes need text on the clipboard, and the plain
// Delete needs the cursor in front of a character.
const Change kChanges[] = {
    {"Ctrl+V", [](QLineEdit& e) { press(e, Qt::Key_V, Qt::ControlModifier, "\x16"); }},
    {"Shift+Ins", [](QLineEdit& e) { press(e, Qt::Key_Insert, Qt::ShiftModifier); }},
    {"Ctrl+X",
     [](QLineEdit& e) {
         // Cutting needs a selection; without one this would change nothing in an open edit either
         // and so prove nothing.
         e.selectAll();
         press(e, Qt::Key_X, Qt::ControlModifier, "\x18");
     }},
    {"Delete", [](QLineEdit& e) { press(e, Qt::Key_Delete, Qt::NoModifier); }},
    {"Delete selected",
     [](QLineEdit& e) {
         e.selectAll();
         press(e, Qt::Key_Delete, Qt::NoModifier, "\x7f");
     }},
    {"menu Paste", [](QLineEdit& e) { contextMenu(e, "Paste"); }},
    {"menu Delete",
     [](QLineEdit& e) {
         // The menu's Delete is enabled only while text is selected.
         e.selectAll();
         contextMenu(e, "Delete");
     }},
    {"drop",
     [](QLineEdit& e) {
         QMimeData data;
         data.setText(QStringLiteral("999"));
         // Qt delivers a drop as enter, move and drop, so all three are sent. `data` can live on
         // the stack because sendEvent returns only after the event is handled.
         QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&e, &enter);
         QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&e, &move);
         QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&e, &drop);
     }},
    {"input method",
     [](QLineEdit& e) {
         // An input method commits its text without any key press, so a filter on keys alone would
         // let it through.
         QInputMethodEvent event(QString(), {});
         event.setCommitString(QStringLiteral("9"));
         QApplication::sendEvent(&e, &event);
     }},
};

TEST_F(Window, ApplicantCodeStaysPutOutsideInsertionWhateverTheUserDoes) {
    // Gives the pasting ways something to insert that differs from the stored code.
    QGuiApplication::clipboard()->setText(QStringLiteral("999"));
    host::TDBEdit* code = FrmRlEmtal->DBEdtCOD_EMPL;
    host::TField* field = q()->FieldByName(QStringLiteral("COD_EMPL"));
    const QString stored = field->AsString();
    for (const bool editing : {false, true}) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(change.way) + (editing ? " while editing" : " browsing"));
            if (editing)
                q()->Edit();
            change.make(*code);
            // Finishing the edit hands its text to the field, so a change that slipped into the
            // edit would also reach the record and fail the checks below.
            emit code->editingFinished();
            EXPECT_EQ(code->text(), stored);
            EXPECT_EQ(field->AsString(), stored);
            // The attempt must not change the state either: a paste while browsing may not start
            // an edit.
            EXPECT_EQ(q()->State(), editing ? host::dsEdit : host::dsBrowse);
            // Back to browsing, so that the next way starts from the same state.
            q()->Cancel();
        }
    }
    // Inserting, each of them edits the code.
    q()->Insert();
    for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(change.way) + " inserting");
        // A known text with the cursor in front makes each way visible: Delete, for example,
        // leaves "2". This also proves that the ways tried above do work on an edit that accepts
        // changes.
        code->setText(QStringLiteral("12"));
        code->setCursorPosition(0);
        change.make(*code);
        EXPECT_NE(code->text(), QStringLiteral("12"));
    }
    q()->Cancel();
}

TEST_F(Window, GridEditsTheApplicantCodeOnlyWhileInserting) {
    host::TQuendalDBgrid* grid = FrmRlEmtal->DBGFrm;
    FrmRlEmtal->show();
    grid->SetSelectedIndex(0);
    // Tries to open the cell editor on the current cell and tells whether it opened, closing it
    // again so that the next attempt starts clean. The cast selects the one-argument edit() of
    // QAbstractItemView.
    const auto opens = [grid] {
        static_cast<QAbstractItemView*>(grid)->edit(grid->currentIndex());
        const bool open = grid->EditorMode();
        if (open)
            grid->closePersistentEditor(grid->currentIndex());
        return open;
    };
    EXPECT_FALSE(opens());
    q()->Edit();
    EXPECT_FALSE(opens());
    q()->Cancel();
    q()->Insert();
    // Selected again because the insertion has made another record current.
    grid->SetSelectedIndex(0);
    EXPECT_TRUE(opens());
    q()->Cancel();
    grid->SetSelectedIndex(2);
    EXPECT_TRUE(opens()) << "the garment column is left to the master window";
    q()->Cancel();
}

TEST_F(Window, GridDiscardsKeysOfTheApplicantColumnOutsideInsertion) {
    // The checks below go by column number, so they mean something only while column 0 is the
    // applicant and column 2 the garment.
    ASSERT_EQ(FrmRlEmtal->DBGFrm->ColumnField(0)->FieldName(), QStringLiteral("COD_EMPL"));
    ASSERT_EQ(FrmRlEmtal->DBGFrm->ColumnField(2)->FieldName(), QStringLiteral("COD_PREN"));
    EXPECT_EQ(gridKey(0, u'7'), QChar(0));
    // The garment column keeps its key even while browsing; only the applicant column is guarded.
    EXPECT_EQ(gridKey(2, u'7'), QChar(u'7'));
    q()->Edit();
    EXPECT_EQ(gridKey(0, u'7'), QChar(0));
    q()->Cancel();
    q()->Insert();
    EXPECT_EQ(gridKey(0, u'7'), QChar(u'7'));
    q()->Cancel();
    // The master window's handler runs first: Enter opens the detail even when the window
    // then discards the key.
    ASSERT_FALSE(FrmRlEmtal->DetalleVisible());
    // Character 13 is Enter. It comes back as 0 because the dataset is browsing, yet the detail
    // has been opened by then.
    EXPECT_EQ(gridKey(0, QChar(13)), QChar(0));
    EXPECT_TRUE(FrmRlEmtal->DetalleVisible());
}

TEST_F(Window, GridColumnsFollowTheFormDescription) {
    host::TQuendalDBgrid* grid = FrmRlEmtal->DBGFrm;
    ASSERT_EQ(grid->VisibleColumnCount(), 4);
    const QStringList titles{QStringLiteral("Identificación"), QStringLiteral("Nombres"),
                             QStringLiteral("Prenda"), QStringLiteral("Nombre Prenda")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid->ColumnTitle(i), titles[i]);
    EXPECT_EQ(grid->ColumnWidth(1), 280);
    EXPECT_TRUE(grid->Columns().at(1).ReadOnly);
    // The same grey that is expected behind the applicant's name in the detail.
    EXPECT_EQ(grid->Columns().at(1).Color, QColor(233, 233, 233));
}

TEST_F(Window, SizeListHoldsTheSizesOfTheCurrentGarment) {
    host::TDBComboBox* sizes = FrmRlEmtal->DBBOXDET_TALL;
    // Garment 1 has two sizes, so the order of the list can be checked as well as its contents.
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    FrmRlEmtal->CargarCombo();
    // In the order the query returns them, each cut to the list's three characters.
    const QString order = scalar("SELECT group_concat(substr(DES_TALL, 1, 3), ',') FROM "
                                 "(SELECT DES_TALL FROM BI_PRTAL WHERE COD_EMPR = 1 AND "
                                 "COD_PREN = 1)")
                              .toString();
    EXPECT_EQ(sizes->Items(), order.split(u','));
    EXPECT_EQ(sizes->Items().size(), 2);
    q()->Insert(); // no garment yet: garment 0
    EXPECT_TRUE(sizes->Items().isEmpty());
    // Setting the field is enough to refill the list, with no call to CargarCombo. Garment 3 gives
    // an empty list instead of keeping the earlier one.
    q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(3); // no sizes
    EXPECT_TRUE(sizes->Items().isEmpty());
    q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(2);
    // TREINTA Y DOS cut to three characters.
    EXPECT_EQ(sizes->Items(), QStringList{QStringLiteral("TRE")});
    q()->Cancel();
}

TEST_F(Window, CodiUsuaFollowsTheHostGlobal) {
    EXPECT_EQ(FrmRlEmtal->CodiUsua(), QStringLiteral("ana"));
    // Changed behind the window's back: CodiUsua must read the global at each call and not keep a
    // copy from start-up.
    gStCodiUsua = QStringLiteral("pedro");
    EXPECT_EQ(FrmRlEmtal->CodiUsua(), QStringLiteral("pedro"));
}

TEST_F(Window, CompanyChangeAsksTheServerForTheRelatedPrograms) {
    ASSERT_FALSE(recording_->calls.isEmpty()); // at start-up already
    // Drops the start-up calls, so that exactly one is left to examine.
    recording_->calls.clear();
    gStPassUsua.clear();
    gStTipoUsuario = QStringLiteral("S");
    FrmRlEmtal->cmbEmpresa->SetItemIndex(1);
    // Called by hand after the index is set; the single recorded call shows that setting the index
    // does not run the handler by itself.
    FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
    ASSERT_EQ(recording_->calls.size(), 1);
    const RecordingServer::Call& call = recording_->calls.first();
    EXPECT_EQ(call.method, QStringLiteral("BuscarPathProgramaArreglo"));
    ASSERT_EQ(call.args.size(), 5);
    // Both program names travel as one string inside a one-item list, with the quotes, comma and
    // blank as part of the text.
    EXPECT_EQ(call.args[0].toList(), QVariantList{QStringLiteral("\"QBiPrend\", \"QRlEmple\"")});
    // Two quoted names of 10 characters and a separator of 2 make 22.
    EXPECT_EQ(call.args[0].toList().at(0).toString().size(), 22);
    EXPECT_EQ(call.args[1], QVariant(QStringLiteral("ana  2S"))); // empty password: two blanks
    EXPECT_EQ(call.args[2], QVariant(QStringLiteral("S")));
    EXPECT_EQ(call.args[3], QVariant(QStringLiteral("ana")));
    // Sent without a value: this is the argument in which the server returns the program paths.
    EXPECT_FALSE(call.args[4].isValid());

    // The second company has code 2 and a single record, so the tag, the count and the name show
    // that the data followed the choice.
    EXPECT_EQ(host::Application()->Tag, 2);
    EXPECT_EQ(q()->RecordCount(), 1);
    EXPECT_EQ(q()->FieldByName(QStringLiteral("dtfNmbEmpresa"))->AsString(),
              QStringLiteral("Confecciones del Valle"));
    // Each label's help joins the returned program path with the key of the current record; the
    // first path belongs to the garment and the second to the applicant.
    const QString garment = FrmRlEmtal->QInfoAyuda->Informacion(FrmRlEmtal->Label1);
    const QString applicant = FrmRlEmtal->QInfoAyuda->Informacion(FrmRlEmtal->LBL1);
    EXPECT_TRUE(garment.contains(QStringLiteral("/opt/quendal/QBiPrend.sdql")))
        << garment.toStdString();
    EXPECT_TRUE(garment.contains(QStringLiteral("COD_PREN = 1"))) << garment.toStdString();
    EXPECT_TRUE(applicant.contains(QStringLiteral("/opt/quendal/QRlEmple.sdql")));
    EXPECT_TRUE(applicant.contains(QStringLiteral("COD_EMPL = 100")));
    EXPECT_TRUE(applicant.contains(QStringLiteral("PEDRO DIAZ")));
}

TEST_F(Window, AnswersSplitByTheCommaTextRule) {
    // In the second case the unquoted blank separates items, so "C:\Program Files\x.sdql" becomes
    // "C:\Program" for the garment and "Files\x.sdql" for the applicant.
    const struct {
        QString answer;
        QString garmentProgram;
        QString applicantProgram;
    } cases[] = {
        {QStringLiteral("\"/a/QBiPrend.sdql\", \"/b/QRlEmple.sdql\""),
         QStringLiteral("/a/QBiPrend.sdql"), QStringLiteral("/b/QRlEmple.sdql")},
        {QStringLiteral("C:\\Program Files\\x.sdql"), QStringLiteral("C:\\Program"),
         QStringLiteral("Files\\x.sdql")},
    };
    for (const auto& c : cases) {
        // Stands in for the server's answer: the arguments come by reference, so what is written
        // to args[4] is what the window receives.
        recording_->instead = [&](const QString&, QVariantList& args) {
            args[4] = QVariantList{c.answer};
        };
        FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
        EXPECT_TRUE(
            FrmRlEmtal->QInfoAyuda->Informacion(FrmRlEmtal->Label1).contains(c.garmentProgram));
        EXPECT_TRUE(
            FrmRlEmtal->QInfoAyuda->Informacion(FrmRlEmtal->LBL1).contains(c.applicantProgram));
    }
    // An empty answer: no items, the keys are still set.
    recording_->instead = [](const QString&, QVariantList& args) { args[4] = QVariantList{""}; };
    FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
    const QString info = FrmRlEmtal->QInfoAyuda->Informacion(FrmRlEmtal->LBL1);
    // "Files" came from the last answer of the loop, so finding it here would mean that old paths
    // survive an empty answer.
    EXPECT_FALSE(info.contains(QStringLiteral("Files"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("COD_EMPL"))) << info.toStdString();
}

TEST_F(Window, AServerThatChangesTheUserCodeChangesItForTheModule) {
    // Arguments 2 and 3 carry the user type and code in both directions: what the server writes
    // there replaces the module's globals.
    recording_->instead = [](const QString&, QVariantList& args) {
        args[2] = QStringLiteral("X");
        args[3] = QStringLiteral("nuevo");
        args[4] = QVariantList{QString()};
    };
    FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
    EXPECT_EQ(gStTipoUsuario, QStringLiteral("X"));
    EXPECT_EQ(FrmRlEmtal->CodiUsua(), QStringLiteral("nuevo"));
    q()->First();
    // Starting an edit stamps the record with the current user, so the new code must already be in
    // use here.
    q()->Edit();
    EXPECT_EQ(q()->FieldByName(QStringLiteral("ACT_USUA"))->AsString(), QStringLiteral("nuevo"));
    q()->Cancel();
}

TEST_F(Window, TheMasterWindowsWorkIsDoneEvenWhenTheServerCallFails) {
    // The transport failure raised here must leave the handler as the host's own EDatabaseError.
    recording_->instead = [](const QString&, QVariantList&) {
        throw appserver::Error(appserver::Error::Kind::Transport,
                               QStringLiteral("Servidor no disponible"));
    };
    FrmRlEmtal->cmbEmpresa->SetItemIndex(1);
    EXPECT_THROW(FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa), host::EDatabaseError);
    // The exception comes only after the company change is complete: tag, global code, records and
    // company dataset all stand at 2.
    EXPECT_EQ(host::Application()->Tag, 2);
    EXPECT_EQ(gStCodiEmpr, QStringLiteral("2"));
    EXPECT_EQ(q()->RecordCount(), 1);
    EXPECT_EQ(FrmRlEmtal->CdsGnEmpre->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 2);
}

// Answers every message box with `answer` and writes down what it asked.
class AnsweringSink final : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType, int) override {
        asked << text;
        return answer;
    }
    int execModal(QObject&) override { return 0; }
    // Set by a test before each step; until then a question is answered with Cancel.
    int answer = host::Cancel;
    QStringList asked;
};

TEST_F(Window, ChangingCompanyOrClosingWithUnsavedChangesAsksFirst) {
    AnsweringSink sink;
    host::setDialogSink(&sink);
    // Used as a scope guard: it does not own the sink, and its deleter only unregisters it, even
    // when an assertion ends the test early. Declared after the sink, it runs before the sink is
    // destroyed.
    const std::unique_ptr<AnsweringSink, void (*)(AnsweringSink*)> restore(
        &sink, [](AnsweringSink*) { host::setDialogSink(nullptr); });
    host::TQsCmbCodigo* empresas = FrmRlEmtal->cmbEmpresa;
    // Emits `activated` as well, since that signal stands for a choice by the user and setting the
    // index alone does not.
    const auto choose = [empresas](int index) {
        empresas->SetItemIndex(index);
        emit empresas->activated(index);
    };
    // Leaves an edit open with size S unposted on the record of applicant 100 and garment 1,
    // stored as M at first.
    const auto change = [this] {
        ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
        q()->Edit();
        q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    };
    // Reads the database and not the dataset, to tell a posted size from one that is only being
    // edited.
    const auto stored = [this] {
        return scalar("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = 100 AND "
                      "COD_PREN = 1")
            .toString();
    };
    const QString asked = QStringLiteral("¿Desea guardar los cambios?");

    change();
    sink.answer = host::Cancel;
    // Cancel undoes the choice: the list goes back to company 1 and the edit stays open with its
    // S.
    choose(1);
    EXPECT_EQ(sink.asked, QStringList{asked});
    EXPECT_EQ(host::Application()->Tag, 1);
    EXPECT_EQ(empresas->CodigoSeleccionado(), QStringLiteral("1"));
    EXPECT_EQ(q()->State(), host::dsEdit);
    EXPECT_EQ(q()->FieldByName(QStringLiteral("COD_TALL"))->AsString(), QStringLiteral("S"));
    sink.answer = host::No;
    // No drops the edit and lets the company change, so the table still holds M.
    choose(1);
    EXPECT_EQ(host::Application()->Tag, 2);
    EXPECT_EQ(stored(), QStringLiteral("M"));
    // Nothing is pending here, so going back must not ask; the count of three questions further
    // down depends on it.
    choose(0);
    change();
    sink.answer = host::Yes;
    // Yes must post before the company changes, while the edited record is still the current one.
    choose(1);
    EXPECT_EQ(host::Application()->Tag, 2);
    EXPECT_EQ(stored(), QStringLiteral("S"));
    EXPECT_EQ(sink.asked.size(), 3);

    choose(0);
    FrmRlEmtal->show();
    // S is already stored by now; an edit that writes the same value again still brings up the
    // question.
    change();
    sink.answer = host::Cancel;
    // The same question guards closing: Cancel keeps the window open and the edit alive, while No
    // closes it and drops the edit.
    EXPECT_FALSE(FrmRlEmtal->close());
    EXPECT_TRUE(FrmRlEmtal->isVisible());
    EXPECT_EQ(q()->State(), host::dsEdit);
    sink.answer = host::No;
    EXPECT_TRUE(FrmRlEmtal->close());
    EXPECT_EQ(q()->State(), host::dsBrowse);
    // Three questions from the company changes and two from closing.
    EXPECT_EQ(sink.asked.size(), 5);
}

TEST_F(Window, EveryToolAndLookupButtonHasATooltipAndAName) {
    const QList<QToolButton*> buttons = FrmRlEmtal->findChildren<QToolButton*>();
    ASSERT_GE(buttons.size(), 16);
    for (const QToolButton* button : buttons) {
        // isVisibleTo judges as if the window were shown, so the test need not show it. Names
        // beginning with "qt_" belong to buttons that Qt creates itself.
        if (!button->isVisibleTo(FrmRlEmtal) || button->objectName().startsWith(u"qt_"))
            continue;
        SCOPED_TRACE(button->objectName().toStdString() + " " + button->toolTip().toStdString());
        EXPECT_FALSE(button->toolTip().isEmpty());
        // A screen reader can announce either the accessible name or the text, so one of them is
        // enough.
        EXPECT_FALSE(button->accessibleName().isEmpty() && button->text().isEmpty());
    }
    EXPECT_TRUE(FrmRlEmtal->QPFEmpleado->focusPolicy() & Qt::TabFocus);
}

// The relative luminance of a colour and the contrast ratio of two, as accessibility
// guidelines define them.
double luminance(QRgb colour) {
    // Turns a channel from 0 to 255 into linear light from 0 to 1, with a straight line near black
    // and a power curve above it.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The background (the commonest colour inside the frame) and the text (the colour farthest
// from it) of an edit as it is painted.
std::pair<QRgb, QRgb> paintedColours(QWidget& edit) {
    const QImage image = edit.grab().toImage();
    std::map<QRgb, int> counts;
    // Leaves out three pixels on each side so that the frame is not taken for background or text.
    // The edit must be more than six pixels wide and high for anything to be counted.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            ++counts[image.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Starts equal to the background: an edit painted in one colour returns the same colour twice,
    // which is a contrast of 1.
    QRgb text = background;
    for (const auto& [colour, count] : counts) {
        // Smoothed letter edges have colours between text and background; taking the farthest one
        // finds the core of the strokes.
        if (std::abs(luminance(colour) - luminance(background)) >
            std::abs(luminance(text) - luminance(background)))
            text = colour;
    }
    return {background, text};
}

TEST_F(Window, DisplayOnlyEditsAreReadableOnTheirDesignedColour) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    FrmRlEmtal->show();
    FrmRlEmtal->MostrarDetalle(true);
    const struct {
        host::TDBEdit* edit;
        bool designedGrey;
    } edits[] = {{FrmRlEmtal->DBEdtDtfNomEmpleado, true}, {FrmRlEmtal->DBEdit1, false}};
    for (const auto& [edit, designedGrey] : edits) {
        SCOPED_TRACE(edit->objectName().toStdString());
        // Without text only the background would be painted and there would be no contrast to
        // measure.
        ASSERT_FALSE(edit->text().isEmpty());
        // The edits are disabled, a state that styles usually paint with paler text, so the
        // contrast is measured on the painted result.
        EXPECT_FALSE(edit->isEnabled());
        const auto [background, text] = paintedColours(*edit);
        if (designedGrey)
            EXPECT_EQ(QColor(background), QColor(233, 233, 233));
        const double lighter = std::max(luminance(background), luminance(text));
        const double darker = std::min(luminance(background), luminance(text));
        // The lighter colour goes on top, so the ratio is at least 1. Black on the 233 grey, for
        // instance, gives about 0.865 / 0.05, or 17.
        EXPECT_GE((lighter + 0.05) / (darker + 0.05), 4.5);
    }
}

TEST_F(Window, TheKeyboardIsInTheListAtStartAndBackThereAfterThePreview) {
    ModalSink sink;
    EXPECT_EQ(FrmRlEmtal->ScBFrm->focusPolicy(), Qt::NoFocus);
    FrmRlEmtal->show();
    FrmRlEmtal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FrmRlEmtal));
    // The list has the keyboard without any call to setFocus, so the window itself must put it
    // there.
    EXPECT_EQ(QApplication::focusWidget(), FrmRlEmtal->DBGFrm);
    // The preview chosen from the menu by keyboard: the menu bar had the keys.
    FrmRlEmtal->MMnFrm->setFocus();
    // Triggered while the menu bar has the focus: the window must return it to the list and not to
    // where it was before.
    FrmRlEmtal->Imprimir3->trigger();
    EXPECT_EQ(QApplication::focusWidget(), FrmRlEmtal->DBGFrm);
}

TEST_F(Window, TheApplicantCodeLooksReadOnlyOutsideInsertion) {
    FrmRlEmtal->show();
    FrmRlEmtal->MostrarDetalle(true);
    host::TDBEdit* code = FrmRlEmtal->DBEdtCOD_EMPL;
    const QColor readOnly = code->palette().color(QPalette::Window);
    // If both colours were the same, the comparisons below could not tell a locked edit from an
    // open one.
    ASSERT_NE(readOnly, code->style()->standardPalette().color(QPalette::Base));
    EXPECT_EQ(QColor(paintedColours(*code).first), readOnly);
    q()->Insert();
    // Painted and measured again: the colour must follow the dataset's state at once, in both
    // directions.
    EXPECT_NE(QColor(paintedColours(*code).first), readOnly);
    q()->Cancel();
    EXPECT_EQ(QColor(paintedColours(*code).first), readOnly);
}

// Tab reaches only controls the clerk sees and can use: never a scroll area or a hidden part.
TEST_F(Window, TabGoesOnlyToVisibleControls) {
    FrmRlEmtal->show();
    FrmRlEmtal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FrmRlEmtal));
    for (const bool detalle : {false, true}) {
        SCOPED_TRACE(detalle ? "detail" : "list");
        FrmRlEmtal->MostrarDetalle(detalle);
        // Thirty presses in each view, with the focus read again before each one, so every stop on
        // the way is checked.
        for (int tab = 0; tab < 30; ++tab) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << tab;
            EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
            // An item view such as the grid is itself a scroll area in Qt, so it is let through
            // first; any other scroll area with the focus fails.
            EXPECT_TRUE(qobject_cast<QAbstractItemView*>(focus) ||
                        !qobject_cast<QAbstractScrollArea*>(focus))
                << focus->objectName().toStdString();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
}

} // namespace
