// The real plug-in, loaded with dlopen on a fresh demo database, as the clerk sees it.
#include "LoadedModule.h"
#include "StatusPanel.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One line of the grid as displayed. The applicant is kept as a number because the order is
// checked by value: as text, "10" would sort before "9".
struct Row {
    double applicant;
    QString name;
    QString garment;
};

// Reads the cells through the grid's model by position, 0, 1 and 3, so reordering the columns
// changes what the checks compare. Text that is no number gives applicant 0.
QList<Row> gridRows(host::TQuendalDBgrid* grid) {
    QAbstractItemModel* model = grid->model();
    QList<Row> rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows.append({model->index(r, 0).data().toString().toDouble(),
                     model->index(r, 1).data().toString(), model->index(r, 3).data().toString()});
    return rows;
}

// Neighbours may be equal, since one applicant can have several garments. A failed ASSERT here
// leaves only this helper, and the calling test goes on.
void expectAssignmentsOfOneCompanyByApplicant(const QList<Row>& rows) {
    ASSERT_GT(rows.size(), 10);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].name.isEmpty()) << i;
        EXPECT_FALSE(rows[i].garment.isEmpty()) << i;
        if (i > 0)
            EXPECT_LE(rows[i - 1].applicant, rows[i].applicant) << i;
    }
}

TEST(DemoWindow, GridShowsTheCurrentCompanysAssignmentsAndFollowsACompanyChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.sqlite"));
    db::createDemoDatabase(path);
    auto server = std::make_shared<appserver::LocalAppServer>(path);
    // The name registered here is the protocol given to loadW below; the factory hands out this
    // same server on each call.
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    gStCodiUsua = QStringLiteral("demo");
    gStTipoUsuario = QStringLiteral("A");
    // The Tag carries the current company's code: 1 here is the code the combo must show selected
    // after loading, and it must follow the change below.
    host::Application()->Tag = 1;

    LoadedModule module;
    // loadW returns a window handle as a number; find gives null when no widget of this process
    // has it.
    QWidget* window = QWidget::find(static_cast<WId>(
        module.loadW(QStringLiteral("local"), path, QString(), QStringLiteral("14.0;2026-12-22"))));
    ASSERT_NE(window, nullptr);
    auto* grid = window->findChild<host::TQuendalDBgrid*>(QStringLiteral("DBGFrm"));
    auto* companies = window->findChild<host::TQsCmbCodigo*>(QStringLiteral("cmbEmpresa"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(companies, nullptr);
    shell::Options options;
    options.protocol = QStringLiteral("local");
    options.alias = path;
    shell::showDataLocation(options);
    window->show();
    auto* location = window->findChild<QLabel*>(QStringLiteral("lblDatos"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->text(), QStringLiteral("Base de datos: ") + path);

    const QList<Row> first = gridRows(grid);
    expectAssignmentsOfOneCompanyByApplicant(first);
    ASSERT_GE(companies->count(), 2);
    EXPECT_EQ(companies->CodigoSeleccionado(), QStringLiteral("1"));

    companies->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it.
    emit companies->activated(1);
    EXPECT_EQ(host::Application()->Tag, companies->Codigos.at(1).toInt());
    const QList<Row> second = gridRows(grid);
    expectAssignmentsOfOneCompanyByApplicant(second);
    // The names at both ends stand in for the whole list.
    EXPECT_NE(first.first().name + first.last().name, second.first().name + second.last().name);
    module.unload();
}

} // namespace
