// The record rules and the calculated display fields of the size assignments.
#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"

namespace {

// The application's Tag holds the code of the current company.
int empresaActual() {
    return host::Application()->Tag;
}

// Null reads as 0, so codes can be compared and passed as parameters without a separate null case.
double comoDoble(const host::TField* field) {
    return field->IsNull() ? 0 : field->AsFloat();
}

} // namespace

void TDtmRlEmtal::QryRlEmtalNewRecord(host::TDataSet*) {
    QryRlEmtalCOD_EMPR->SetAsInteger(empresaActual());
    QryRlEmtalACT_USUA->SetAsString(FrmRlEmtal->CodiUsua());
    QryRlEmtalACT_ESTA->SetAsString(QStringLiteral("A"));
    FrmRlEmtal->CargarCombo();
}

// Keeps the garment code as it stood before the user's changes; QryRlEmtalBeforePost compares
// against it to see whether the garment was replaced.
void TDtmRlEmtal::QryRlEmtalAfterEdit(host::TDataSet*) {
    QryRlEmtalACT_USUA->SetAsString(FrmRlEmtal->CodiUsua());
    QryRlEmtalACT_ESTA->SetAsString(QStringLiteral("M"));
    gDoCodPrend = comoDoble(QryRlEmtalCOD_PREN);
}

// A new record is always checked. An edited one is checked only when its garment differs from the
// one kept by QryRlEmtalAfterEdit: going from 12 to 15 runs the query, changing just the size does
// not.
void TDtmRlEmtal::QryRlEmtalBeforePost(host::TDataSet*) {
    if (QryRlEmtal->State() == host::dsInsert)
        VerificarDuplicado();
    if (QryRlEmtal->State() == host::dsEdit && comoDoble(QryRlEmtalCOD_PREN) != gDoCodPrend)
        VerificarDuplicado();
}

// Looks up the record's company, employee and garment, and throws when the query returns any row.
// The query is closed first so that it runs again with the new parameters. The window's
// description of the record, when there is one, goes on a second line of the message.
void TDtmRlEmtal::VerificarDuplicado() {
    QryExEmtal->Close();
    host::TParams& params = QryExEmtal->Params();
    params.ParamByName(QStringLiteral("P_COD_EMPR"))
        .SetAsSmallInt(QryRlEmtalCOD_EMPR->IsNull() ? 0 : QryRlEmtalCOD_EMPR->AsInteger());
    params.ParamByName(QStringLiteral("P_COD_EMPL")).SetAsFloat(comoDoble(QryRlEmtalCOD_EMPL));
    params.ParamByName(QStringLiteral("P_COD_PREN")).SetAsFloat(comoDoble(QryRlEmtalCOD_PREN));
    QryExEmtal->Open();
    if (!QryExEmtal->IsEmpty()) {
        const QString registro = FrmRlEmtal->DescripcionRegistro();
        throw host::Exception(
            QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique.") +
            (registro.isEmpty() ? QString() : u'\n' + registro));
    }
}

void TDtmRlEmtal::QryRlEmtalBeforeOpen(host::TDataSet*) {
    CambiarOrden(QryRlEmtal, QStringLiteral(" ORDER BY COD_EMPL"));
}

// Replaces the ordering from the first ORDER BY onwards, or appends one when there is none. The
// search runs on an upper-case copy, the cut on the original text, so the rest keeps its case.
// "SELECT A FROM T order by B" becomes "SELECT A FROM T ORDER BY COD_EMPL". Without the cut, each
// opening would add another clause.
void TDtmRlEmtal::CambiarOrden(host::SClientDataSet* dataSet, const QString& orden) {
    const QString texto = dataSet->CommandText();
    const qsizetype posicion = host::UpperCase(texto).indexOf(QLatin1String("ORDER BY"));
    QString conservado = posicion < 0 ? texto : texto.left(posicion);
    // The clause brings its own leading blank: drop the blanks that stood before the old one,
    // so that reopening leaves the statement as it was.
    if (posicion >= 0) {
        while (conservado.endsWith(u' '))
            conservado.chop(1);
    }
    dataSet->SetCommandText(conservado + orden);
}

// The combo is reloaded here as well as for a new record and after a deletion.
void TDtmRlEmtal::QryRlEmtalCOD_PRENChange(host::TField*) {
    FrmRlEmtal->CargarCombo();
}

void TDtmRlEmtal::QryRlEmtalAfterDelete(host::TDataSet*) {
    FrmRlEmtal->CargarCombo();
}

// Fills the display names of one record by running up to three lookups, each closed and reopened
// with that record's codes. A lookup is skipped when a code it needs is null.
void TDtmRlEmtal::QryRlEmtalCalcFields(host::TDataSet*) {
    if (!QryRlEmtalCOD_EMPL->IsNull())
        QryRlEmtalDtfNomEmpleado->SetAsString(NombreEmpleado(QryRlEmtalCOD_EMPL->AsString()));
    if (!QryRlEmtalCOD_PREN->IsNull()) {
        QryBiPrend->Close();
        QryBiPrend->Params()
            .ParamByName(QStringLiteral("PCODPREN"))
            .SetAsFloat(QryRlEmtalCOD_PREN->AsFloat());
        QryBiPrend->Params().ParamByName(QStringLiteral("PCODEMPR")).SetAsSmallInt(empresaActual());
        QryBiPrend->Open();
        QryRlEmtalDtfNomPrenda->SetAsString(QryBiPrendNOM_PREN->AsString());
    }
    // Cleared first, so a record lacking its garment or size shows no size name.
    QryRlEmtalDtfNmbTalPren->Clear();
    if (!QryRlEmtalCOD_PREN->IsNull() && !QryRlEmtalCOD_TALL->IsNull()) {
        QryNomTalpren->Close();
        host::TParams& params = QryNomTalpren->Params();
        // The size name is looked up in the record's own company, whereas the garment and employee
        // names use the current one.
        params.ParamByName(QStringLiteral("P_COD_EMPR"))
            .SetAsSmallInt(QryRlEmtalCOD_EMPR->IsNull() ? 0 : QryRlEmtalCOD_EMPR->AsInteger());
        params.ParamByName(QStringLiteral("P_COD_PREN")).SetAsFloat(QryRlEmtalCOD_PREN->AsFloat());
        params.ParamByName(QStringLiteral("P_COD_TALL"))
            .SetAsString(QryRlEmtalCOD_TALL->AsString());
        QryNomTalpren->Open();
        QryRlEmtalDtfNmbTalPren->SetAsString(QryNomTalprenDES_TALL->AsString());
    }
}

// Returns the first and last name joined by a blank, or an empty string when the current company
// has no such employee. QryTemporal is left open on this statement, and its previous text and rows
// are lost.
QString TDtmRlEmtal::NombreEmpleado(const QString& codigo) {
    QryTemporal->Close();
    QryTemporal->SetCommandText(QStringLiteral(" "));
    QryTemporal->SetCommandText(
        QStringLiteral("SELECT BD.NOM_EMPL, BD.APE_EMPL FROM RL_EMPLE BD WHERE BD.COD_EMPR = ") +
        QString::number(empresaActual()) + QStringLiteral(" AND ") +
        QStringLiteral("BD.COD_EMPL = ") + codigo);
    QryTemporal->Open();
    if (QryTemporal->IsEmpty())
        return {};
    return QryTemporal->Fields().at(0)->AsString() + u' ' + QryTemporal->Fields().at(1)->AsString();
}
