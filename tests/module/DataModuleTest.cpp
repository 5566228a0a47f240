/*
 * Checks the module's datasets against the in-process server and its SQLite file: the declared
 * fields, the rows shown for a company, and what inserting, editing and deleting leave in the
 * table. The tests act through QryRlEmtal and then read the file with scalar(), which bypasses the
 * server, so the dataset's own copy cannot satisfy those checks. The cursor decides which row is
 * edited or deleted, so Locate comes first.
 */
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/widgets/QsCmbCodigo.h"

namespace {

using DataModule = ModuleFixture;

// Collects COD_EMPL in dataset order, repeats included. The walk ends at Eof, so a caller that
// goes on to edit must locate its record again.
QList<double> applicants(host::TDataSet* dataSet) {
    QList<double> codes;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
        codes.append(dataSet->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat());
    return codes;
}

TEST_F(DataModule, OpensTheCurrentCompanysAssignmentsWithTwelveFields) {
    host::SClientDataSet* q = DtmRlEmtal->QryRlEmtal;
    ASSERT_TRUE(q->Active());
    // A size of 0 means that the field's size is not checked.
    const struct {
        const char* name;
        const char* label;
        int size;
        host::TFieldKind kind;
    } expected[] = {
        {"ACT_USUA", "Usuario", 8, host::fkData},
        {"ACT_HORA", "Fecha", 0, host::fkData},
        {"ACT_ESTA", "Operación", 1, host::fkData},
        {"COD_EMPR", "Código Empresa", 0, host::fkData},
        {"COD_EMPL", "Identificación", 0, host::fkData},
        {"COD_PREN", "Prenda", 0, host::fkData},
        {"COD_TALL", "Talla", 3, host::fkData},
        {"CAS_CONT", "Secuencial WorkFlow", 0, host::fkData},
        {"DtfNomPrenda", "Nombre Prenda", 60, host::fkCalculated},
        {"DtfNomEmpleado", "Nombres", 60, host::fkCalculated},
        {"dtfNmbEmpresa", "Nombre Empresa", 80, host::fkLookup},
        {"DtfNmbTalPren", "Talla/Prenda", 100, host::fkCalculated},
    };
    ASSERT_EQ(q->FieldCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const host::TField* field = q->Fields().at(i);
        EXPECT_EQ(field->FieldName(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(field->DisplayLabel(), QString::fromUtf8(expected[i].label));
        if (expected[i].size)
            EXPECT_EQ(field->Size(), expected[i].size) << expected[i].name;
        EXPECT_EQ(field->FieldKind(), expected[i].kind) << expected[i].name;
    }
    // The seed rows insert applicant 200 before 100, so this order does not come from insertion;
    // 100 appears twice, once per garment.
    EXPECT_EQ(applicants(q), (QList<double>{100, 100, 200})); // company 1, by applicant
    EXPECT_EQ(q->FieldByName(QStringLiteral("dtfNmbEmpresa"))->AsString(),
              QStringLiteral("Textiles Andinos S.A."));
    // The filter text is set but inactive: the next test sees a row of company 0, which the text
    // would exclude.
    EXPECT_FALSE(q->Filtered());
    EXPECT_EQ(q->Filter(), QStringLiteral("COD_EMPR > 0"));
}

TEST_F(DataModule, CompanyZeroIsShownWithAnEmptyCompanyName) {
    host::Application()->Tag = 0; // a company the selector does not list
    FrmRlEmtal->cmbEmpresa->SetItemIndex(-1);
    FrmRlEmtal->cmbEmpresaChange(FrmRlEmtal->cmbEmpresa);
    host::SClientDataSet* q = DtmRlEmtal->QryRlEmtal;
    // Company 0 has one assignment, and GN_EMPRE holds just companies 1 and 2, so the lookup finds
    // no name.
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat(), 50);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("dtfNmbEmpresa"))->IsNull());
}

TEST_F(DataModule, InsertEditAndDeleteReachTheDatabase) {
    host::SClientDataSet* q = DtmRlEmtal->QryRlEmtal;
    // The company is not filled in here, yet the query below finds the row under COD_EMPR = 1.
    q->Append();
    q->FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(200);
    q->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(2);
    q->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("32"));
    q->Post();
    EXPECT_FALSE(q->FieldByName(QStringLiteral("ACT_HORA"))->IsNull()); // set by the server
    // 'A' and 'ana' joined. In SQL a NULL on either side makes the whole result NULL, so both have
    // to be filled.
    EXPECT_EQ(scalar("SELECT ACT_ESTA || ACT_USUA FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                     "COD_EMPL = 200 AND COD_PREN = 2"),
              QVariant(QStringLiteral("Aana")));

    ASSERT_TRUE(q->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    q->Edit();
    q->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    q->Post();
    // S is the new size; M is the operation mark, not the old size.
    EXPECT_EQ(scalar("SELECT COD_TALL || ACT_ESTA FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                     "COD_EMPL = 100 AND COD_PREN = 1"),
              QVariant(QStringLiteral("SM")));

    ASSERT_TRUE(q->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    q->Delete();
    // Three rows at the start, one added and one deleted. scalar() gives integers as 64-bit, hence
    // the qlonglong.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1"), QVariant(qlonglong(3)));

    // Reopening reads the rows again: applicant 100 has lost garment 2 and applicant 200 has
    // gained it.
    q->Close();
    q->Open();
    EXPECT_EQ(applicants(q), (QList<double>{100, 200, 200}));
}

TEST_F(DataModule, ARowChangedByAnotherUserIsNotOverwritten) {
    host::SClientDataSet* q = DtmRlEmtal->QryRlEmtal;
    ASSERT_TRUE(q->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {200.0, 1.0}));
    sql("UPDATE RL_EMTAL SET COD_TALL = 'M' WHERE COD_EMPR = 1 AND COD_EMPL = 200");
    q->Edit();
    q->FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(7);
    EXPECT_THROW(q->Post(), host::EDatabaseError);
    EXPECT_EQ(q->State(), host::dsEdit);
    EXPECT_EQ(q->FieldByName(QStringLiteral("CAS_CONT"))->AsInteger(), 7);
    EXPECT_EQ(scalar("SELECT COD_TALL FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = 200"),
              QVariant(QStringLiteral("M")));
    EXPECT_TRUE(scalar("SELECT CAS_CONT FROM RL_EMTAL WHERE COD_EMPL = 200").isNull());
}

TEST_F(DataModule, AuxiliaryDatasetsKeepTheirOwnDeclarations) {
    // Two datasets each have a DES_TALL field, with sizes 3 and 100, so one declaration cannot
    // stand in for the other.
    EXPECT_EQ(DtmRlEmtal->QryBiPrtalDES_TALL->Size(), 3);
    EXPECT_EQ(DtmRlEmtal->QryBiPrtalDES_TALL->DataType(), host::ftString);
    EXPECT_EQ(DtmRlEmtal->QryNomTalprenDES_TALL->Size(), 100);
    EXPECT_EQ(DtmRlEmtal->QryNomTalprenDES_TALL->DisplayLabel(), QStringLiteral("Talla"));
    EXPECT_EQ(DtmRlEmtal->QryBiPrtal->CommandText(),
              QStringLiteral("SELECT DES_TALL FROM BI_PRTAL \r\nWHERE COD_EMPR = :COD_EMPR \r\n"
                             "  AND COD_PREN = :COD_PREN \r\n"));
    EXPECT_FALSE(DtmRlEmtal->QryExEmtal->SAuditFields());
    EXPECT_TRUE(DtmRlEmtal->QryRlEmtal->SAuditFields());
    EXPECT_EQ(DtmRlEmtal->QryRlEmtal->SMainTable(), QStringLiteral("RL_EMTAL"));
    EXPECT_EQ(DtmRlEmtal->QryRlEmtal->RemoteServer(), FrmRlEmtal->DCOMCnction);
    EXPECT_EQ(DtmRlEmtal->gDoCodPrend, 0.0);
}

} // namespace
