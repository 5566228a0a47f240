/*
 * Builds the data module: its datasets, their fields and parameters, the record events and finally
 * the report. Two local helpers create every dataset and field in a uniform way, and the
 * constructor calls them in dependency order, since fields need a named dataset and parameters
 * need their statement. Nothing is opened here. The window must call EnlazarVentana afterwards to
 * supply the connection and the company dataset, neither of which the module creates.
 */
#include "DRlEmtal.h"

#include "DRlEmtalReporte.h"

#include "host/widgets/report/ReportDataSet.h"

TDtmRlEmtal* DtmRlEmtal = nullptr;

namespace {

// Creates a field and attaches it to its dataset. The object name joins the dataset's name and the
// column, for example QryRlEmtal and COD_TALL give QryRlEmtalCOD_TALL, so the dataset must have
// its name first. An empty label leaves the display label unset.
template <class FieldType>
FieldType* campo(host::TDataSet* dataSet, const QString& nombre, const QString& etiqueta,
                 int tamano = 0, host::TFieldKind clase = host::fkData) {
    auto* field = new FieldType(dataSet->Owner());
    field->setObjectName(dataSet->Name() + nombre);
    field->SetFieldName(nombre);
    if (!etiqueta.isEmpty())
        field->SetDisplayLabel(etiqueta);
    // Zero means no size is given, as for numeric and date fields, and the field type keeps its
    // own.
    if (tamano > 0)
        field->SetSize(tamano);
    field->SetFieldKind(clase);
    // Attached last, so the dataset receives a field whose name, size and kind are already
    // settled.
    field->SetDataSet(dataSet);
    return field;
}

// Creates a dataset with the settings the module shares, owned by the given object. The provider
// name says which remote provider serves it; the connection to reach it comes later, in
// EnlazarVentana.
host::SClientDataSet* conjunto(QObject* owner, const QString& nombre, const QString& proveedor,
                               bool auditoria) {
    auto* dataSet = new host::SClientDataSet(owner);
    dataSet->setObjectName(nombre);
    dataSet->SetProviderName(proveedor);
    dataSet->SetCompany(0);
    dataSet->SetSAuditFields(auditoria);
    return dataSet;
}

} // namespace

TDtmRlEmtal::TDtmRlEmtal(QObject* owner) : host::TDataModule(owner) {
    using namespace host;
    setObjectName(QStringLiteral("DtmRlEmtal"));

    QryRlEmtal = conjunto(this, QStringLiteral("QryRlEmtal"), QStringLiteral("DtsPRlEmtal"), true);
    QryRlEmtal->SetSQL({QStringLiteral("SELECT * FROM RL_EMTAL")});
    QryRlEmtal->SetFilter(QStringLiteral("COD_EMPR > 0"));
    QryRlEmtal->SetSMainTable(QStringLiteral("RL_EMTAL"));
    QryRlEmtalACT_USUA = campo<TStringField>(QryRlEmtal, "ACT_USUA", "Usuario", 8);
    QryRlEmtalACT_HORA = campo<TDateTimeField>(QryRlEmtal, "ACT_HORA", "Fecha");
    QryRlEmtalACT_ESTA = campo<TStringField>(QryRlEmtal, "ACT_ESTA", "Operación", 1);
    QryRlEmtalCOD_EMPR = campo<TSmallintField>(QryRlEmtal, "COD_EMPR", "Código Empresa");
    QryRlEmtalCOD_EMPL = campo<TFloatField>(QryRlEmtal, "COD_EMPL", "Identificación");
    QryRlEmtalCOD_PREN = campo<TFloatField>(QryRlEmtal, "COD_PREN", "Prenda");
    QryRlEmtalCOD_TALL = campo<TStringField>(QryRlEmtal, "COD_TALL", "Talla", 3);
    QryRlEmtalCAS_CONT = campo<TIntegerField>(QryRlEmtal, "CAS_CONT", "Secuencial WorkFlow");
    // A calculated field gets its value from the OnCalcFields handler bound below, not from a
    // stored column.
    QryRlEmtalDtfNomPrenda =
        campo<TWideStringField>(QryRlEmtal, "DtfNomPrenda", "Nombre Prenda", 60, fkCalculated);
    QryRlEmtalDtfNomEmpleado =
        campo<TWideStringField>(QryRlEmtal, "DtfNomEmpleado", "Nombres", 60, fkCalculated);
    QryRlEmtaldtfNmbEmpresa =
        campo<TWideStringField>(QryRlEmtal, "dtfNmbEmpresa", "Nombre Empresa", 80, fkLookup);
    // The lookup takes COD_EMPR from the current record, finds the same COD_EMPR in the company
    // dataset and shows its NOM_EMPR. The dataset to search is still missing here and is set by
    // EnlazarVentana.
    QryRlEmtaldtfNmbEmpresa->SetKeyFields(QStringLiteral("COD_EMPR"));
    QryRlEmtaldtfNmbEmpresa->SetLookupKeyFields(QStringLiteral("COD_EMPR"));
    QryRlEmtaldtfNmbEmpresa->SetLookupResultField(QStringLiteral("NOM_EMPR"));
    QryRlEmtalDtfNmbTalPren =
        campo<TWideStringField>(QryRlEmtal, "DtfNmbTalPren", "Talla/Prenda", 100, fkCalculated);

    QryBiPrtal = conjunto(this, QStringLiteral("QryBiPrtal"), QStringLiteral("DtsPBiPrtal"), true);
    QryBiPrtal->SetSQL({QStringLiteral("SELECT DES_TALL FROM BI_PRTAL "),
                        QStringLiteral("WHERE COD_EMPR = :COD_EMPR "),
                        QStringLiteral("  AND COD_PREN = :COD_PREN ")});
    // The parameters come from the names in the statement, so SetSQL has to run before they can be
    // found and typed.
    QryBiPrtal->Params().ParamByName(QStringLiteral("COD_EMPR")).SetDataType(ftSmallint);
    QryBiPrtal->Params().ParamByName(QStringLiteral("COD_PREN")).SetDataType(ftFloat);
    QryBiPrtalDES_TALL = campo<TStringField>(QryBiPrtal, "DES_TALL", QString(), 3);

    QryNomTalpren =
        conjunto(this, QStringLiteral("QryNomTalpren"), QStringLiteral("DtsPNomTalpren"), true);
    QryNomTalpren->SetSQL({QStringLiteral("SELECT DES_TALL"), QStringLiteral("FROM BI_PRTAL"),
                           QStringLiteral("WHERE COD_EMPR = :P_COD_EMPR"),
                           QStringLiteral("  AND COD_PREN = :P_COD_PREN"),
                           QStringLiteral("  AND COD_TALL = :P_COD_TALL")});
    QryNomTalpren->Params().ParamByName(QStringLiteral("P_COD_EMPR")).SetDataType(ftSmallint);
    QryNomTalpren->Params().ParamByName(QStringLiteral("P_COD_PREN")).SetDataType(ftFloat);
    QryNomTalpren->Params().ParamByName(QStringLiteral("P_COD_TALL")).SetDataType(ftString);
    QryNomTalprenDES_TALL = campo<TWideStringField>(QryNomTalpren, "DES_TALL", "Talla", 100);

    // Has no statement of its own: BuscarDato and BiEmple write a new one for each call, so a
    // later call replaces the result of an earlier one.
    QryTemporal =
        conjunto(this, QStringLiteral("QryTemporal"), QStringLiteral("DtsPTemporal"), true);

    QryBiPrend = conjunto(this, QStringLiteral("QryBiPrend"), QStringLiteral("DtsPBiPrend"), true);
    // No statement is set for this dataset here, so its parameters are created by hand instead of
    // being found by name.
    QryBiPrend->Params().CreateParam(ftFloat, QStringLiteral("PCODPREN"));
    QryBiPrend->Params().CreateParam(ftSmallint, QStringLiteral("PCODEMPR"));
    QryBiPrendNOM_PREN = campo<TStringField>(QryBiPrend, "NOM_PREN", QString(), 40);

    // Unlike the module's other datasets, this one is created without audit fields. Its parameters
    // start with an unknown type.
    QryExEmtal = conjunto(this, QStringLiteral("QryExEmtal"), QStringLiteral("DtsPExEmtal"), false);
    for (const char* nombre : {"P_COD_EMPR", "P_COD_EMPL", "P_COD_PREN"})
        QryExEmtal->Params().CreateParam(ftUnknown, QString::fromLatin1(nombre));

    // The handlers capture the module itself, which owns these datasets. They are bound after the
    // fields exist, because the last one hangs on the COD_PREN field, not on the dataset.
    QryRlEmtal->BeforeOpen = [this](TDataSet* d) { QryRlEmtalBeforeOpen(d); };
    QryRlEmtal->OnNewRecord = [this](TDataSet* d) { QryRlEmtalNewRecord(d); };
    QryRlEmtal->AfterEdit = [this](TDataSet* d) { QryRlEmtalAfterEdit(d); };
    QryRlEmtal->BeforePost = [this](TDataSet* d) { QryRlEmtalBeforePost(d); };
    QryRlEmtal->AfterDelete = [this](TDataSet* d) { QryRlEmtalAfterDelete(d); };
    QryRlEmtal->OnCalcFields = [this](TDataSet* d) { QryRlEmtalCalcFields(d); };
    QryRlEmtalCOD_PREN->OnChange = [this](TField* f) { QryRlEmtalCOD_PRENChange(f); };
    // Runs last, when the module's datasets and fields are all in place.
    CrearReporte(*this);
}

// Must run before a dataset is opened, since they all reach their provider through this
// connection. A dataset added to the module has to be added to this list too. The company dataset
// serves both the name lookup and the report and is only borrowed, so it must outlive their use.
void TDtmRlEmtal::EnlazarVentana(host::SDCOMConnection* conexion, host::TDataSet* empresas) {
    for (host::SClientDataSet* dataSet :
         {QryRlEmtal, QryBiPrtal, QryNomTalpren, QryTemporal, QryBiPrend, QryExEmtal})
        dataSet->SetRemoteServer(conexion);
    QryRlEmtaldtfNmbEmpresa->SetLookupDataSet(empresas);
    frxDBGnEmpre->SetDataSet(empresas);
}
