// A clerk's whole task by keyboard alone, on the real plug-in loaded with dlopen and its real
// modal dialogs: insert an assignment with both lookups, save it, find it, read its history and
// delete it.
#include "RealDesk.h"
#include "Screenshots.h"

#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/QPField.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>

namespace {

TEST(ClerkWalk, AWholeTaskByKeyboardOnTheRealPlugIn) {
    RealDesk desk;
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.active);
    QWidget* window = desk.window;
    host::TQuendalDBgrid* grid = desk.grid;
    host::TDataSet* assignments = desk.assignments;
    const QString& path = desk.path;
    // An applicant of company 1 without the garment, and the garment's first size.
    const QVariantList pair = firstRow(
        path,
        QStringLiteral("SELECT e.COD_EMPL, e.NOM_EMPL, p.COD_PREN FROM RL_EMPLE e JOIN BI_PREND p "
                       "ON p.COD_EMPR = e.COD_EMPR WHERE e.COD_EMPR = 1 AND EXISTS (SELECT 1 FROM "
                       "BI_PRTAL s WHERE s.COD_EMPR = 1 AND s.COD_PREN = p.COD_PREN) AND NOT "
                       "EXISTS (SELECT 1 FROM RL_EMTAL t WHERE t.COD_EMPR = 1 AND t.COD_EMPL = "
                       "e.COD_EMPL AND t.COD_PREN = p.COD_PREN) ORDER BY e.COD_EMPL DESC LIMIT 1"));
    ASSERT_EQ(pair.size(), 3);
    const QString applicant = pair.at(0).toString();
    const QString garment = pair.at(2).toString();
    const auto stored = [&] {
        return firstRow(path, QStringLiteral("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                             "COD_EMPL = %1 AND COD_PREN = %2")
                                  .arg(applicant, garment));
    };

    auto* code = window->findChild<host::TDBEdit*>(QStringLiteral("DBEdtCOD_EMPL"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid) << "the list has the keys from the start";
    SaveScreenshot(*window, "window");

    // A new record, to the detail, and the applicant picked by typing the code in the lookup.
    key(Qt::Key_Insert);
    key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), code);
    QString shownTitle;
    desk.throughModal([] { key(Qt::Key_F9); },
                      [&](QDialog& lookup) {
                          shownTitle = lookup.windowTitle();
                          EXPECT_EQ(QApplication::focusWidget(),
                                    lookup.findChild<QLineEdit*>("edtBusqueda"));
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
    desk.throughModal(
        [] { key(Qt::Key_Space); },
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
    desk.throughModal(
        [] { key(Qt::Key_H, Qt::ControlModifier); },
        [&](QDialog& history) {
            changes = history.findChild<QTableWidget*>(QStringLiteral("Cambios"))->rowCount();
            key(Qt::Key_Escape);
        });
    EXPECT_GE(changes, 1);
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // Deleted, after a question that names it.
    QString question;
    desk.throughModal([] { key(Qt::Key_Delete, Qt::ControlModifier); },
                      [&](QDialog& box) {
                          question = static_cast<QMessageBox&>(box).text();
                          // Tab to "Sí" (the question offers "No" first) and press it.
                          for (int tab = 0; tab < 4 && QApplication::focusWidget() &&
                                            QApplication::focusWidget()->property("text") !=
                                                QStringLiteral("&Sí");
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
}

} // namespace
