// The window's history of the current record (Ctrl+H): the server's records of its changes,
// newest first, and those of a deleted record found by its key.
#include "ModalSink.h"
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "host/core/data/Field.h"
#include "host/widgets/HistorialRegistro.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Changes are made through the window's dataset as ana, then the history dialog is opened by its
// menu action and read or operated from the sink's handler while it is open. The dialog starts on
// the current record, and a test can type another key and search again, which is how a deleted
// record is reached. Restoring goes through the dialog's button, and its effect is checked in the
// dialog's table, the dataset and the database. A record therefore has to be located, or its key
// typed, before its history means anything.
class HistoryWindow : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        server_->signOn({QStringLiteral("ana"), QStringLiteral("clave"), 1}); // as the shell does
    }

    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }

    void changeSize(const QString& size) {
        // One Post for one call, so calling it twice leaves two separate changes in the history,
        // both under ana.
        q()->Edit();
        q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(size);
        q()->Post();
    }

    // Opens the history with Ctrl+H's action; `search` may type a key and search again. The
    // rows shown, as "operation|field|old|new|user".
    QStringList shownHistory(const std::function<void(host::TfrmHistorialRegistro&)>& search = {}) {
        QStringList rows;
        sink.onModal = [&](QDialog& dialog) {
            auto& historial = dynamic_cast<host::TfrmHistorialRegistro&>(dialog);
            EXPECT_EQ(historial.windowTitle(), QStringLiteral("Historial del registro"));
            // Runs before the table is read, so the rows returned are those left by its search or
            // restore.
            if (search)
                search(historial);
            // Table columns 2, 3, 4, 5 and 1 are put in that order; column 0 is left out. Passing
            // all five texts to one arg() fills the places at once, so a "%1" inside a value would
            // not be taken for a place.
            for (int row = 0; row < historial.Cambios->rowCount(); ++row)
                rows << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(historial.Cambios->item(row, 2)->text(),
                                 historial.Cambios->item(row, 3)->text(),
                                 historial.Cambios->item(row, 4)->text(),
                                 historial.Cambios->item(row, 5)->text(),
                                 historial.Cambios->item(row, 1)->text());
            return int(QDialog::Accepted);
        };
        QAction* action = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actHistorial"));
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        action->trigger();
        return rows;
    }

    ModalSink sink;
};

TEST_F(HistoryWindow, ShowsTheCurrentRecordsChangesNewestFirst) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    // The record starts with no recorded changes, so whatever is listed later comes from the two
    // calls below.
    EXPECT_EQ(shownHistory(), QStringList());
    changeSize(QStringLiteral("S"));
    // Back to the size it began with: the stored record ends as it started, yet both steps must be
    // listed.
    changeSize(QStringLiteral("M"));
    const QStringList rows = shownHistory();
    ASSERT_FALSE(rows.isEmpty());
    // Sizes with their descriptions beside the codes.
    const QString back = QStringLiteral("Modificación|Talla|S - PEQUEÑA|M - MEDIANA|ana");
    const QString there = QStringLiteral("Modificación|Talla|M - MEDIANA|S - PEQUEÑA|ana");
    EXPECT_EQ(rows.first(), back);
    EXPECT_TRUE(rows.contains(there)) << rows.join(u'\n').toStdString();
    // Below the first row, hence older. Position and presence are checked instead of the whole
    // list, so other rows of the same changes would not matter.
    EXPECT_GT(rows.indexOf(there), 0);
}

TEST_F(HistoryWindow, ADeletedRecordIsFoundByItsKey) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    q()->Delete();
    // The deleted record can no longer be made current, so its history can be reached only by
    // typing the key.
    ASSERT_FALSE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    QString result;
    const QStringList rows = shownHistory([&](host::TfrmHistorialRegistro& historial) {
        // Llave holds the key's edit boxes by column name. Just the applicant and the garment are
        // typed, not the company.
        historial.Llave.value(QStringLiteral("COD_EMPL"))->setText(QStringLiteral("100"));
        historial.Llave.value(QStringLiteral("COD_PREN"))->setText(QStringLiteral("2"));
        historial.Buscar();
        result = historial.lblResultado->text();
    });
    // A deletion is recorded field by field, the old value against an empty new one, and the key
    // fields are among them.
    EXPECT_TRUE(rows.contains(QStringLiteral("Eliminación|Talla|32 - TREINTA Y DOS|(vacío)|ana")))
        << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(
        QStringLiteral("Eliminación|Identificación|100 - ANA MARIA PEREZ GOMEZ|(vacío)|ana")));
    // The number announced is that of the table's rows, not of the records changed: one deletion
    // counts once for each field listed.
    EXPECT_EQ(result, QStringLiteral("%1 cambios, el más reciente primero.").arg(rows.size()));
}

// Restores the change shown in row `row` of the history of the key typed in, with the button.
void restoreRow(host::TfrmHistorialRegistro& historial, int row) {
    // An ASSERT leaves this helper only, not the test that called it, which goes on and fails at
    // its own later checks.
    ASSERT_LT(row, historial.Cambios->rowCount());
    // Nothing may be selected yet when this is called: the button is expected to be enabled by the
    // selection that follows.
    EXPECT_FALSE(historial.btnRestaurar->isEnabled());
    historial.Cambios->selectRow(row);
    ASSERT_TRUE(historial.btnRestaurar->isEnabled());
    historial.btnRestaurar->click();
}

TEST_F(HistoryWindow, RestoringAChangePostsItsEarlierValuesAsANewChange) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    changeSize(QStringLiteral("S"));
    // Row 0 is the newest change: M to S; restoring it puts M back.
    QStringList after;
    shownHistory([&](host::TfrmHistorialRegistro& historial) {
        // The table is read again right after the click, with the dialog still open, to show that
        // it has been refreshed.
        restoreRow(historial, 0);
        for (int row = 0; row < historial.Cambios->rowCount(); ++row)
            after << historial.Cambios->item(row, 3)->text() + u'|' +
                         historial.Cambios->item(row, 4)->text() + u'|' +
                         historial.Cambios->item(row, 5)->text();
    });
    // A failed restore would be reported in a message, so the list is printed if it is not empty.
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'\n').toStdString();
    // Read straight from the database; the dataset is checked apart, since it must show the
    // restored value as well and have left the edit state.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                    "COD_EMPL = 100 AND COD_PREN = 1"))
                  .toString(),
              QStringLiteral("M"));
    EXPECT_EQ(q()->State(), host::dsBrowse);
    EXPECT_EQ(q()->FieldByName(QStringLiteral("COD_TALL"))->AsString(), QStringLiteral("M"));
    // The window shows the restoring change at once, newest first, as any other change.
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first(), QStringLiteral("Talla|S - PEQUEÑA|M - MEDIANA"));
    // The first change was M to S, so the single record of S to M can come only from the restore.
    // The earlier history is added to, not rewritten.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO WHERE HIS_COLU = 'COD_TALL' "
                                    "AND HIS_ANTE = 'S' AND HIS_NUEV = 'M' AND COD_USUA = 'ana'"))
                  .toInt(),
              1);
}

TEST_F(HistoryWindow, RestoringADeletionInsertsTheRecordAgain) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    q()->Delete();
    shownHistory([&](host::TfrmHistorialRegistro& historial) {
        historial.Llave.value(QStringLiteral("COD_EMPL"))->setText(QStringLiteral("100"));
        historial.Llave.value(QStringLiteral("COD_PREN"))->setText(QStringLiteral("2"));
        historial.Buscar();
        // The deletion is the newest change; any of its rows stands for all of it.
        restoreRow(historial, 1);
        // Restoring put a new insert on top of the deletion, which stays in the history below it.
        EXPECT_EQ(historial.Cambios->item(0, 2)->text(), QStringLiteral("Adición"));
    });
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'\n').toStdString();
    // In SQLite a NULL in any of the three would make the whole text NULL, so this also proves
    // that all of them are filled. The record is stamped as added by ana.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COD_TALL || '|' || ACT_ESTA || '|' || ACT_USUA FROM "
                                    "RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = 100 AND "
                                    "COD_PREN = 2"))
                  .toString(),
              QStringLiteral("32|A|ana"));
    // The key is recorded as company, applicant and garment, here 1, 100 and 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO WHERE HIS_OPER = 'I' AND "
                                    "HIS_LLAV = '1 | 100 | 2' AND HIS_COLU = 'COD_TALL' AND "
                                    "HIS_NUEV = '32'"))
                  .toInt(),
              1);
    EXPECT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
}

TEST_F(HistoryWindow, AnInsertHasNothingToRestoreAndARestoreThatConflictsAsks) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    changeSize(QStringLiteral("S"));
    // Another user changes the size after this window read it: the restore's post meets the
    // conflict dialog, which here is cancelled, and nothing is written.
    sql(QStringLiteral("UPDATE RL_EMTAL SET COD_TALL = 'XL' WHERE COD_EMPR = 1 AND "
                       "COD_EMPL = 100 AND COD_PREN = 1"));
    QStringList dialogs;
    // The conflict dialog opens while the history dialog is still being handled, so this handler
    // is entered a second time from within restoreRow. Names are noted before the cast, which puts
    // the outer dialog first in the list. Rejected closes the history and cancels the conflict.
    sink.onModal = [&](QDialog& dialog) {
        dialogs << dialog.objectName();
        if (auto* historial = dynamic_cast<host::TfrmHistorialRegistro*>(&dialog))
            restoreRow(*historial, 0);
        return int(QDialog::Rejected);
    };
    FrmRlEmtal->findChild<QAction*>(QStringLiteral("actHistorial"))->trigger();
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("frmHistorialRegistro"),
                                    QStringLiteral("frmConflictoRegistro")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                    "COD_EMPL = 100 AND COD_PREN = 1"))
                  .toString(),
              QStringLiteral("XL"));
    EXPECT_EQ(q()->State(), host::dsEdit); // with the restored value kept
    EXPECT_EQ(q()->FieldByName(QStringLiteral("COD_TALL"))->AsString(), QStringLiteral("M"));
    // The cancelled conflict left the record in edit; that must end before moving to another one.
    q()->Cancel();

    // An insert, the newest change of a record made again, offers nothing to restore.
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {200.0, 1.0}));
    // Deleted and added again so that its newest change is an insert made through the window.
    q()->Delete();
    q()->Append();
    q()->FieldByName(QStringLiteral("COD_EMPL"))->SetAsString(QStringLiteral("200"));
    q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsString(QStringLiteral("1"));
    q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    q()->Post();
    // Starts as true, so the test fails if the handler never runs or its ASSERT leaves it early.
    bool enabled = true;
    shownHistory([&](host::TfrmHistorialRegistro& historial) {
        ASSERT_GT(historial.Cambios->rowCount(), 0);
        historial.Cambios->selectRow(0);
        EXPECT_EQ(historial.Cambios->item(0, 2)->text(), QStringLiteral("Adición"));
        enabled = historial.btnRestaurar->isEnabled();
    });
    EXPECT_FALSE(enabled);
}

} // namespace
