// The data module: every dataset of the size assignments, its record rules and query helpers.
#pragma once

#include "host/core/DataModule.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Fields.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace host {
class TPrinterSetupDialog;
class TfrxDBDataset;
class TfrxDOCXExport;
class TfrxPDFExport;
class TfrxReport;
class TfrxXLSXExport;
} // namespace host

class TDtmRlEmtal : public host::TDataModule {
    Q_OBJECT
public:
    explicit TDtmRlEmtal(QObject* owner);

    host::SClientDataSet* QryRlEmtal;
    host::TWideStringField* QryRlEmtaldtfNmbEmpresa;
    host::TWideStringField* QryRlEmtalDtfNomEmpleado;
    host::TWideStringField* QryRlEmtalDtfNomPrenda;
    host::TStringField* QryRlEmtalACT_USUA;
    host::TDateTimeField* QryRlEmtalACT_HORA;
    host::TStringField* QryRlEmtalACT_ESTA;
    host::TSmallintField* QryRlEmtalCOD_EMPR;
    host::TFloatField* QryRlEmtalCOD_EMPL;
    host::TFloatField* QryRlEmtalCOD_PREN;
    host::SClientDataSet* QryBiPrtal;
    host::TStringField* QryBiPrtalDES_TALL;
    host::TStringField* QryRlEmtalCOD_TALL;
    host::TWideStringField* QryRlEmtalDtfNmbTalPren;
    host::SClientDataSet* QryNomTalpren;
    host::TWideStringField* QryNomTalprenDES_TALL;
    host::SClientDataSet* QryTemporal;
    host::SClientDataSet* QryBiPrend;
    host::TStringField* QryBiPrendNOM_PREN;
    host::TIntegerField* QryRlEmtalCAS_CONT;
    host::SClientDataSet* QryExEmtal;
    host::TfrxReport* frxReport1;
    host::TfrxDBDataset* frxDBGnEmpre;
    host::TfrxDBDataset* frxDBRlEmtal;
    host::TfrxPDFExport* frxPDFExport1;
    host::TPrinterSetupDialog* PrinterSetupDialog1;
    host::TfrxXLSXExport* frxXLSXExport1;
    host::TfrxDOCXExport* frxDOCXExport1;

    // COD_PREN of the record when its current edit began; 0 until the first edit.
    double gDoCodPrend = 0;

    // Links the datasets to the window's connection and the company lookup to its company
    // dataset; the window calls it as soon as it exists.
    void EnlazarVentana(host::SDCOMConnection* conexion, host::TDataSet* empresas);

    // The first column of the first row of a caller's statement, with values for its
    // parameters in order; null when there is no row.
    QVariant Buscar(const QString& sentencia, const QVariantList& valores);
    // The first column of the first row of `campos` from `tabla` where each key equals its
    // value, in the current company unless the statement names COD_EMPR itself.
    QVariant BuscarDato(const QString& campos, const QString& tabla, const QStringList& llaves,
                        const QVariantList& valores);
    // Column `sCampo` of the employee `Codigo` who has a contract in the current company.
    QVariant BiEmple(const QString& Codigo, const QString& sCampo);

    void QryRlEmtalBeforeOpen(host::TDataSet* dataSet);
    void QryRlEmtalNewRecord(host::TDataSet* dataSet);
    void QryRlEmtalAfterEdit(host::TDataSet* dataSet);
    void QryRlEmtalBeforePost(host::TDataSet* dataSet);
    void QryRlEmtalAfterDelete(host::TDataSet* dataSet);
    void QryRlEmtalCOD_PRENChange(host::TField* field);
    void QryRlEmtalCalcFields(host::TDataSet* dataSet);
    // The value of a report variable the report asks for.
    void frxReport1GetValue(const QString& VarName, QVariant& Value);

private:
    void CambiarOrden(host::SClientDataSet* dataSet, const QString& orden);
    QString NombreEmpleado(const QString& codigo);
    void VerificarDuplicado();
};

extern TDtmRlEmtal* DtmRlEmtal;
