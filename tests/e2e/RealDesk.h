// The real plug-in loaded with dlopen on a small demo database, its window shown and active,
// and the desktop's own message boxes and modal dialogs: what a test plays by keyboard.
#pragma once

#include "LoadedModule.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/widgets/WidgetDialogs.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

// A key pressed where the keyboard is.
inline void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no focus for key " << code;
    QTest::keyClick(focus, code, modifiers);
}

// Plays the user's part in the next modal dialog once it is up and has the keyboard; a dialog
// still open after the script is closed, so that a failing test ends.
inline void onNextModal(std::function<void(QDialog&)> script, int tries = 500) {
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

// The first row of a query on the database file, numbers without a decimal part as integers.
inline QVariantList firstRow(const QString& path, const QString& statement) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &stmt, nullptr);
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

class RealDesk {
public:
    RealDesk() {
        path = dir.filePath(QStringLiteral("demo.sqlite"));
        db::createDemoDatabase(path, db::DemoSize{2, 40, 60, 11});
        auto server = std::make_shared<appserver::LocalAppServer>(path);
        host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
        gStCodiUsua = QStringLiteral("demo");
        gStTipoUsuario = QStringLiteral("A");
        host::Application()->Tag = 1;
        host::installWidgetDialogSink();
        window = QWidget::find(static_cast<WId>(module.loadW(
            QStringLiteral("local"), path, QString(), QStringLiteral("14.0;2026-12-22"))));
        if (!window)
            return;
        grid = window->findChild<host::TQuendalDBgrid*>(QStringLiteral("DBGFrm"));
        assignments = grid ? grid->DataSource()->DataSet() : nullptr;
        window->show();
        window->activateWindow();
        active = QTest::qWaitForWindowActive(window);
    }
    ~RealDesk() {
        host::setDialogSink(nullptr);
        module.unload();
    }
    RealDesk(const RealDesk&) = delete;
    RealDesk& operator=(const RealDesk&) = delete;

    // Opens a modal dialog with `keys` and, once it has closed, gives the keyboard back to the
    // window as the desktop does when a modal dialog closes (the offscreen platform does not).
    void throughModal(const std::function<void()>& keys, std::function<void(QDialog&)> script) {
        onNextModal(std::move(script));
        keys();
        reactivate();
    }
    void reactivate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    QTemporaryDir dir;
    QString path;
    LoadedModule module;
    QWidget* window = nullptr;
    host::TQuendalDBgrid* grid = nullptr;
    host::TDataSet* assignments = nullptr;
    bool active = false;
};
