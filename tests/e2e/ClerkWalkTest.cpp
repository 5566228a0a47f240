// A clerk's whole task by keyboard alone, on the real plug-in loaded with dlopen and its real
// modal dialogs: insert an assignment with both lookups, save it, find it, read its history and
// delete it.
#include "LoadedModule.h"
#include "Screenshots.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/widgets/HistorialRegistro.h"
#include "host/widgets/WidgetDialogs.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no focus for key " << code;
    QTest::keyClick(focus, code, modifiers);
}

// Plays the user's part in the next modal dialog once it is up and has the keyboard; a dialog
// still open after the script is closed, so that a failing walk ends.
void onNextModal(std::function<void(QDialog&)> script, int tries = 500) {
    QTimer::singleShot(10, [script = std::move(script), tries]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || QApplication::activeWindow() != dialog) {
            if (tries > 0)
                onNextModal(std::move(script), tries - 1);
            else
                ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        script(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString() << " stayed open";
            dialog->reject();
        }
    });
}

// The first row of a query on the demo file.
QVariantList firstRow(const QString& path, const char* statement) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, statement, -1, &stmt, nullptr);
    QVariantList row;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row << (sqlite3_column_type(stmt, i) == SQLITE_FLOAT
                        ? QString::number(sqlite3_column_double(stmt, i), 'g', 15)
                        : QString::fromUtf8(
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return row;
}

// Opens a modal dialog with `keys` and, once it has closed, gives the keyboard back to the
// window as the desktop does when a modal dialog closes (the offscreen platform does not).
void throughModal(QWidget* window, const std::function<void()>& keys,
                  std::function<void(QDialog&)> script) {
    onNextModal(std::move(script));
    keys();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST(ClerkWalk, AWholeTaskByKeyboardOnTheRealPlugIn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.sqlite"));
    db::createDemoDatabase(path, db::DemoSize{2, 40, 60, 11});
    auto server = std::make_shared<appserver::LocalAppServer>(path);
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    gStCodiUsua = QStringLiteral("demo");
    gStTipoUsuario = QStringLiteral("A");
    host::Application()->Tag = 1;
    host::installWidgetDialogSink();
    // An applicant of company 1 without the garment, and the garment's first size.
    const QVariantList pair =
        firstRow(path, "SELECT e.COD_EMPL, e.NOM_EMPL, p.COD_PREN FROM RL_EMPLE e JOIN BI_PREND p "
                       "ON p.COD_EMPR = e.COD_EMPR WHERE e.COD_EMPR = 1 AND EXISTS (SELECT 1 FROM "
                       "BI_PRTAL s WHERE s.COD_EMPR = 1 AND s.COD_PREN = p.COD_PREN) AND NOT "
                       "EXISTS (SELECT 1 FROM RL_EMTAL t WHERE t.COD_EMPR = 1 AND t.COD_EMPL = "
                       "e.COD_EMPL AND t.COD_PREN = p.COD_PREN) ORDER BY e.COD_EMPL DESC LIMIT 1");
    ASSERT_EQ(pair.size(), 3);
    const QString applicant = pair.at(0).toString();
    const QString garment = pair.at(2).toString();
    const auto stored = [&] {
        return firstRow(path, QStringLiteral("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                             "COD_EMPL = %1 AND COD_PREN = %2")
                                  .arg(applicant, garment)
                                  .toUtf8()
                                  .constData());
    };

    LoadedModule module;
    QWidget* window = QWidget::find(static_cast<WId>(
        module.loadW(QStringLiteral("local"), path, QString(), QStringLiteral("14.0;2026-12-22"))));
    ASSERT_NE(window, nullptr);
    auto* grid = window->findChild<host::TQuendalDBgrid*>(QStringLiteral("DBGFrm"));
    auto* code = window->findChild<host::TDBEdit*>(QStringLiteral("DBEdtCOD_EMPL"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(code, nullptr);
    host::TDataSet* assignments = grid->DataSource()->DataSet();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), grid) << "the list has the keys from the start";
    SaveScreenshot(*window, "window");

    // A new record, to the detail, and the applicant picked by typing the code in the lookup.
    key(Qt::Key_Insert);
    key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), code);
    QString shownTitle;
    throughModal(
        window, [] { key(Qt::Key_F9); },
        [&](QDialog& lookup) {
            shownTitle = lookup.windowTitle();
            EXPECT_EQ(QApplication::focusWidget(), lookup.findChild<QLineEdit*>("edtBusqueda"));
            SaveScreenshot(lookup, "lookup-dialog");
            QTest::keyClicks(QApplication::focusWidget(), applicant);
            key(Qt::Key_Return);
        });
    EXPECT_EQ(shownTitle, QStringLiteral(" Lista de Empleado"));
    EXPECT_EQ(code->text(), applicant);
    EXPECT_EQ(QApplication::focusWidget(), code) << "back where the lookup was asked for";

    // The garment and its size: typed into the search, the first size of the garment is taken.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->findChild<host::TQPField*>("QPFDET_TALL"));
    QString size;
    throughModal(
        window, [] { key(Qt::Key_Space); },
        [&](QDialog& lookup) {
            QTest::keyClicks(QApplication::focusWidget(), garment);
        SaveScreenshot(lookup, "size-lookup-dialog");
            auto* result = lookup.findChild<host::SClientDataSet*>(QStringLiteral("CdsTmp"));
            size = result->FieldByName(QStringLiteral("COD_TALL"))->AsString();
            EXPECT_EQ(result->FieldByName(QStringLiteral("COD_PREN"))->AsString(), garment);
            key(Qt::Key_Return);
        });
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), window->findChild<host::TQPField*>("QPFDET_TALL"));

    key(Qt::Key_F10);
    EXPECT_EQ(assignments->State(), host::dsBrowse);
    EXPECT_EQ(stored(), QVariantList{size});

    // Back to the list, and the record found by a search.
    key(Qt::Key_F4);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    key(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), pair.at(1).toString());
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    auto* found = window->findChild<QLabel*>(QStringLiteral("lblBusqueda"));
    EXPECT_FALSE(found->text().isEmpty());
    while (assignments->FieldByName(QStringLiteral("COD_EMPL"))->AsString() != applicant ||
           assignments->FieldByName(QStringLiteral("COD_PREN"))->AsString() != garment) {
        const int before = assignments->RecNo();
        key(Qt::Key_Down);
        ASSERT_NE(assignments->RecNo(), before) << "the new record is not among those found";
    }

    // Its history, read and closed.
    int changes = 0;
    throughModal(
        window, [] { key(Qt::Key_H, Qt::ControlModifier); },
        [&](QDialog& history) {
            changes = history.findChild<QTableWidget*>(QStringLiteral("Cambios"))->rowCount();
            key(Qt::Key_Escape);
        });
    EXPECT_GE(changes, 1);
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // Deleted, after a question that names it.
    QString question;
    throughModal(
        window, [] { key(Qt::Key_Delete, Qt::ControlModifier); },
        [&](QDialog& box) {
            question = static_cast<QMessageBox&>(box).text();
            // Tab to "Sí" (the question offers "No" first) and press it.
            for (int tab = 0;
                 tab < 4 && QApplication::focusWidget() &&
                 QApplication::focusWidget()->property("text") != QStringLiteral("&Sí");
                 ++tab)
                key(Qt::Key_Tab);
            key(Qt::Key_Space);
        });
    EXPECT_TRUE(question.startsWith(QStringLiteral("¿Eliminar el registro?\n")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(applicant + QStringLiteral(" - ") + pair.at(1).toString()))
        << question.toStdString();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), grid);
    module.unload();
}

} // namespace
