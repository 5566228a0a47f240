#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/DBComboBox.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/QInfoAyuda.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

class Window : public ModuleFixture {
protected:
    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    static void type(QWidget* widget, Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    }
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
    const QString shown = code->text();
    type(code, Qt::Key_5, QStringLiteral("5"));
    type(code, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(code->text(), shown);
    EXPECT_EQ(q()->State(), host::dsBrowse);
    q()->Edit();
    type(code, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(code->text(), shown);
    q()->Cancel();
    q()->Insert();
    type(code, Qt::Key_4, QStringLiteral("4"));
    type(code, Qt::Key_2, QStringLiteral("2"));
    type(code, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(code->text(), QStringLiteral("4"));
    q()->Cancel();
}

TEST_F(Window, GridDiscardsKeysOfTheApplicantColumnOutsideInsertion) {
    ASSERT_EQ(FrmRlEmtal->DBGFrm->ColumnField(0)->FieldName(), QStringLiteral("COD_EMPL"));
    ASSERT_EQ(FrmRlEmtal->DBGFrm->ColumnField(2)->FieldName(), QStringLiteral("COD_PREN"));
    EXPECT_EQ(gridKey(0, u'7'), QChar(0));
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
    EXPECT_EQ(grid->Columns().at(1).Color, QColor(233, 233, 233));
}

TEST_F(Window, SizeListHoldsTheSizesOfTheCurrentGarment) {
    host::TDBComboBox* sizes = FrmRlEmtal->DBBOXDET_TALL;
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
    q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(3); // no sizes
    EXPECT_TRUE(sizes->Items().isEmpty());
    q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(2);
    EXPECT_EQ(sizes->Items(), QStringList{QStringLiteral("TRE")});
    q()->Cancel();
}

TEST_F(Window, CodiUsuaFollowsTheHostGlobal) {
    EXPECT_EQ(FrmRlEmtal->CodiUsua(), QStringLiteral("ana"));
    gStCodiUsua = QStringLiteral("pedro");
    EXPECT_EQ(FrmRlEmtal->CodiUsua(), QStringLiteral("pedro"));
}

TEST_F(Window, CompanyChangeAsksTheServerForTheRelatedPrograms) {
    ASSERT_FALSE(recording_->calls.isEmpty()); // at start-up already
    recording_->calls.clear();
    gStPassUsua.clear();
    gStTipoUsuario = QStringLiteral("S");
    FrmRlEmtal->cmbEmpresa->SetItemIndex(1);
    FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
    ASSERT_EQ(recording_->calls.size(), 1);
    const RecordingServer::Call& call = recording_->calls.first();
    EXPECT_EQ(call.method, QStringLiteral("BuscarPathProgramaArreglo"));
    ASSERT_EQ(call.args.size(), 5);
    EXPECT_EQ(call.args[0].toList(), QVariantList{QStringLiteral("\"QBiPrend\", \"QRlEmple\"")});
    EXPECT_EQ(call.args[0].toList().at(0).toString().size(), 22);
    EXPECT_EQ(call.args[1], QVariant(QStringLiteral("ana  2S"))); // empty password: two blanks
    EXPECT_EQ(call.args[2], QVariant(QStringLiteral("S")));
    EXPECT_EQ(call.args[3], QVariant(QStringLiteral("ana")));
    EXPECT_FALSE(call.args[4].isValid());

    EXPECT_EQ(host::Application()->Tag, 2);
    EXPECT_EQ(q()->RecordCount(), 1);
    EXPECT_EQ(q()->FieldByName(QStringLiteral("dtfNmbEmpresa"))->AsString(),
              QStringLiteral("Confecciones del Valle"));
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
    EXPECT_FALSE(info.contains(QStringLiteral("Files"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("COD_EMPL"))) << info.toStdString();
}

TEST_F(Window, AServerThatChangesTheUserCodeChangesItForTheModule) {
    recording_->instead = [](const QString&, QVariantList& args) {
        args[2] = QStringLiteral("X");
        args[3] = QStringLiteral("nuevo");
        args[4] = QVariantList{QString()};
    };
    FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
    EXPECT_EQ(gStTipoUsuario, QStringLiteral("X"));
    EXPECT_EQ(FrmRlEmtal->CodiUsua(), QStringLiteral("nuevo"));
    q()->First();
    q()->Edit();
    EXPECT_EQ(q()->FieldByName(QStringLiteral("ACT_USUA"))->AsString(), QStringLiteral("nuevo"));
    q()->Cancel();
}

TEST_F(Window, TheMasterWindowsWorkIsDoneEvenWhenTheServerCallFails) {
    recording_->instead = [](const QString&, QVariantList&) {
        throw appserver::Error(appserver::Error::Kind::Transport,
                               QStringLiteral("Servidor no disponible"));
    };
    FrmRlEmtal->cmbEmpresa->SetItemIndex(1);
    EXPECT_THROW(FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa), host::EDatabaseError);
    EXPECT_EQ(host::Application()->Tag, 2);
    EXPECT_EQ(gStCodiEmpr, QStringLiteral("2"));
    EXPECT_EQ(q()->RecordCount(), 1);
    EXPECT_EQ(FrmRlEmtal->CdsGnEmpre->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 2);
}

} // namespace
