// The module's report components in the loaded module: its variables, its data from the
// window, and the window's five report commands.
#include "ReportSink.h"

#include "DRlEmtal.h"
#include "UCrearPrograma.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/data/Connection.h"
#include "host/widgets/report/Report.h"

#include <QAction>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace host;

namespace {

// Loads the whole module on a fresh demo database for each test. The order counts: the database
// file exists before the server opens it, the "local" factory is registered before CargarModulo()
// asks for that name, and the sink is in place before loading can show a message. TearDown()
// unloads the module while the sink is still set, then clears the pointer before the sink is
// destroyed.
class ModuleReport : public ::testing::Test {
protected:
    void SetUp() override {
        const QString file = dir.filePath(QStringLiteral("demo.sqlite"));
        db::createDemoDatabase(file, db::DemoSize{2, 20, 40, 7});
        auto server = std::make_shared<appserver::LocalAppServer>(file);
        // The factory's copy of the shared pointer keeps the server alive after SetUp() returns,
        // and every request gets the same server.
        registerServerFactory(QStringLiteral("local"), [server] { return server; });
        Application()->Tag = 1;
        setDialogSink(&sink);
        CargarModulo({QStringLiteral("local"), file, QString(), QStringLiteral("ana"), QString(),
                      QStringLiteral("1"), QString(), QStringLiteral("1.0;2025-01-01")});
    }
    void TearDown() override {
        DescargarModulo();
        setDialogSink(nullptr);
    }

    // Gathers the printed texts of one report object in page order, one entry for each time it was
    // printed. Items without text return null from text() and are skipped.
    QStringList texts(const QString& object) const {
        QStringList result;
        for (const TfrxPreparedPage& page : DtmRlEmtal->frxReport1->PreparedPages().pages)
            for (const TfrxDisplayItem& item : page.items)
                if (item.object == object && item.text())
                    result << item.text()->text;
        return result;
    }

    QTemporaryDir dir;
    ReportSink sink;
};

TEST_F(ModuleReport, TheValueHandlerAnswersOnlyItsTwoVariablesByExactName) {
    // A marker value: finding it again after the call shows that the handler left the variable
    // alone. Names that differ only in case must leave it too.
    const QVariant untouched(42);
    const struct {
        const char* name;
        QVariant expected;
    } cases[] = {
        {"gStCodUsua", FrmRlEmtal->CodiUsua()},
        {"gStNomProg", QStringLiteral("QRlEmtal")},
        {"gstcodusua", untouched},
        {"GSTNOMPROG", untouched},
        {"gStDateFormat", untouched},
        {"gSmCodEmpr", untouched},
    };
    for (const auto& c : cases) {
        QVariant value = untouched;
        DtmRlEmtal->frxReport1GetValue(QString::fromLatin1(c.name), value);
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST_F(ModuleReport, TheReportShowsTheWindowsRowsAndCompany) {
    TfrxReport& report = *DtmRlEmtal->frxReport1;
    report.PrepareReport();

    const int rows = DtmRlEmtal->QryRlEmtal->RecordCount();
    // Without rows the size comparison below would hold for an empty report as well, 0 against 0.
    ASSERT_GT(rows, 0);
    EXPECT_EQ(texts("QryRlEmtalCOD_EMPL").size(), rows);
    // The whole list is compared, so the record count must be printed exactly once.
    EXPECT_EQ(texts("Memo12"), QStringList{QString::number(rows)});
    // value(0) gives an empty string for an empty list instead of failing. The dataset's current
    // record supplies the expected name, so after the run it must stand on the record that was
    // printed first.
    EXPECT_EQ(texts("QryRlEmtalDtfNomEmpleado").value(0),
              DtmRlEmtal->QryRlEmtalDtfNomEmpleado->AsString());
    EXPECT_EQ(texts("QryGnEmpreNOM_EMPR").value(0),
              FrmRlEmtal->CdsGnEmpre->FieldByName("NOM_EMPR")->AsString());
    EXPECT_EQ(texts("Memo3").value(0), "Quendal: QRlEmtal");
    EXPECT_EQ(texts("Memo4").value(0), "Usuario: " + FrmRlEmtal->CodiUsua());
    // Running the report must leave the window's datasets open, since the window goes on using
    // them.
    EXPECT_TRUE(DtmRlEmtal->QryRlEmtal->Active());
    EXPECT_TRUE(FrmRlEmtal->CdsGnEmpre->Active());
    EXPECT_EQ(report.Exports().size(), 3);
}

TEST_F(ModuleReport, TheWindowsCommandsPreviewPrintOrSetUpThePrinter) {
    // The sink rejects every dialog, so each command returns at once and the next can run. The
    // list checked below follows the order of these calls.
    FrmRlEmtal->spbPreview->click();
    FrmRlEmtal->Imprimir3->trigger();
    FrmRlEmtal->spbReporte->click();
    FrmRlEmtal->Imprimir1->trigger();
    FrmRlEmtal->PrepararPgina1->trigger();
    // Called with the form as sender, this handler ends in the print dialog, whereas the click on
    // spbPreview ended in the preview.
    FrmRlEmtal->spbPreviewClick(FrmRlEmtal);
    EXPECT_EQ(sink.dialogs,
              (QStringList{"host::TfrxPreviewForm", "host::TfrxPreviewForm", "QPrintDialog",
                           "QPrintDialog", "QPrintDialog", "QPrintDialog"}));
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'\n').toStdString();
}

} // namespace
