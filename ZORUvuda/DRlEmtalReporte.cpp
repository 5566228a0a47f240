/*
 * Builds the report side of the data module and supplies the values its layout asks for by name.
 * CrearReporte first makes the datasets, exports and printer dialog, then the report that loads
 * the layout and registers them. While the report runs, its callback leads to frxReport1GetValue,
 * which answers with the window's user code or the program name.
 */
#include "DRlEmtalReporte.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/widgets/report/DocxExport.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportDataSet.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/XlsxExport.h"

namespace {

// The module is passed as owner, so the callers keep plain pointers and delete nothing.
template <class Component> Component* componente(TDtmRlEmtal& modulo, const char* nombre) {
    auto* creado = new Component(&modulo);
    creado->setObjectName(QString::fromLatin1(nombre));
    return creado;
}

// Gives the three exports their common settings; what differs by format is set after the call.
template <class Export> Export* exportacion(TDtmRlEmtal& modulo, const char* nombre) {
    Export* creada = componente<Export>(modulo, nombre);
    creada->OverwritePrompt = false;
    creada->ShowProgress = true;
    return creada;
}

} // namespace

void CrearReporte(TDtmRlEmtal& modulo) {
    using namespace host;
    modulo.frxDBGnEmpre = componente<TfrxDBDataset>(modulo, "frxDBGnEmpre");
    // Report layouts address a dataset by its user name, so this text and the one below must agree
    // with the names used in the layout resource.
    modulo.frxDBGnEmpre->SetUserName(QStringLiteral("QryGnEmpre"));
    modulo.frxDBRlEmtal = componente<TfrxDBDataset>(modulo, "frxDBRlEmtal");
    modulo.frxDBRlEmtal->SetUserName(QStringLiteral("QryRlEmtal"));
    // QryRlEmtal must already exist when CrearReporte is called, because its pointer is bound
    // here.
    modulo.frxDBRlEmtal->SetDataSet(modulo.QryRlEmtal);

    modulo.frxPDFExport1 = exportacion<TfrxPDFExport>(modulo, "frxPDFExport1");
    modulo.frxPDFExport1->Quality = 95;
    modulo.frxXLSXExport1 = exportacion<TfrxXLSXExport>(modulo, "frxXLSXExport1");
    modulo.frxXLSXExport1->PictureType = TfrxPictureType::Png;
    modulo.frxDOCXExport1 = exportacion<TfrxDOCXExport>(modulo, "frxDOCXExport1");
    modulo.frxDOCXExport1->PictureType = TfrxPictureType::Png;
    modulo.frxDOCXExport1->OpenAfterExport = false;
    modulo.PrinterSetupDialog1 = componente<TPrinterSetupDialog>(modulo, "PrinterSetupDialog1");

    modulo.frxReport1 = componente<TfrxReport>(modulo, "frxReport1");
    modulo.frxReport1->LoadFromFile(QStringLiteral(":/ZORUvuda/RlEmtal.report.json"));
    modulo.frxReport1->AddDataSet(modulo.frxDBGnEmpre);
    modulo.frxReport1->AddDataSet(modulo.frxDBRlEmtal);
    modulo.frxReport1->AddExport(modulo.frxPDFExport1);
    modulo.frxReport1->AddExport(modulo.frxXLSXExport1);
    modulo.frxReport1->AddExport(modulo.frxDOCXExport1);
    // The callback holds a reference to the module, which is valid because the module owns the
    // report.
    modulo.frxReport1->OnGetValue = [&modulo](const QString& nombre, QVariant& valor) {
        modulo.frxReport1GetValue(nombre, valor);
    };
}

// Names are compared with exact case, and for any other name Value stays as it came.
void TDtmRlEmtal::frxReport1GetValue(const QString& VarName, QVariant& Value) {
    if (VarName == QLatin1String("gStCodUsua"))
        Value = FrmRlEmtal->CodiUsua();
    if (VarName == QLatin1String("gStNomProg"))
        Value = QStringLiteral("QRlEmtal");
}
