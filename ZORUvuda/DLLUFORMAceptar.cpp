// Acceptance in the lookup dialog: the chosen row's values are taken and written back.
#include "DLLUFORM.h"

#include "host/core/Dialogs.h"
#include "host/core/SysUtils.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QPField.h"

#include <QPushButton>

#include <cstdint>

namespace {

// Gives names one form for comparison: " cod_empl " becomes "COD_EMPL".
QString normalizado(const QString& nombre) {
    return host::Trim(host::UpperCase(nombre));
}

// The name passed in must already be normalized, because only the column side is converted here.
bool tieneColumna(const host::TDataSet& dataSet, const QString& nombre) {
    const QList<host::TField*>& campos = dataSet.Fields();
    bool encontrada = false;
    for (std::uint16_t i = 0; i < campos.size() && !encontrada; ++i)
        encontrada = normalizado(campos.at(i)->FieldName()) == nombre;
    return encontrada;
}

// "[Error en LISTA][Linea (n) problema ]", n counted from 1.
QString errorDeLinea(const char* lista, std::uint16_t indice, const char* problema) {
    return QStringLiteral("[Error en %1][Linea (%2) %3 ]")
        .arg(QLatin1String(lista))
        .arg(int(indice) + 1)
        .arg(QLatin1String(problema));
}

} // namespace

// Handles one variable at a time: check it, take its value, then write it to its target. An error
// returns at once, so a problem in the third line leaves the values of the first two taken and, if
// the target was being edited, written.
void TCaptura::BitBtnAceptarClick(QObject*) {
    const std::uint16_t lineas = static_cast<std::uint16_t>(FVariables->size());
    for (std::uint16_t i = 0; i < lineas; ++i) {
        const QString variable = normalizado(FVariables->at(i));
        if (variable.isEmpty()) {
            host::ShowMessage(errorDeLinea("VARIABLES", i, "vacia"));
            return;
        }
        (*FVariables)[i] = variable;
        if (FDataSet && !tieneColumna(*CdsTmp, variable)) {
            host::ShowMessage(QStringLiteral("[Error en VARIABLES][no existe variable <") +
                              variable + QStringLiteral("> en Query ]"));
            return;
        }
        // Appending in loop order keeps FValores aligned with FVariables: value i belongs to
        // variable i.
        const QString valor = CdsTmp->FieldByName(variable)->AsString();
        FValores->append(valor);
        // Without a target dataset the lookup just returns values, so DESTINO is not examined.
        if (!FDataSet)
            continue;

        if (i >= FDestino->size()) {
            host::ShowMessage(errorDeLinea("DESTINO", i, "no definida"));
            return;
        }
        const QString destino = normalizado(FDestino->at(i));
        (*FDestino)[i] = destino;
        if (destino.isEmpty()) {
            host::ShowMessage(errorDeLinea("DESTINO", i, "vacia"));
            return;
        }
        // Fields are assigned only while the target is in edit or insert state; in another state
        // the values are still collected for the caller.
        if (FDataSet->State() != host::dsEdit && FDataSet->State() != host::dsInsert)
            continue;
        // Done before the write, so that code triggered by the assignment already finds the new
        // LookUpValue.
        tomarLookUpValue();
        escribirDestino(destino, valor);
    }
}

// An empty LookUpField clears the old LookUpValue, while a column missing from the query shows an
// error and leaves the old value in place.
void TCaptura::tomarLookUpValue() {
    if (!gCampoActivo)
        return;
    host::TQPField& boton = *gCampoActivo;
    if (boton.LookUpField.isEmpty()) {
        boton.LookUpValue.clear();
        return;
    }
    if (const host::TField* campo = CdsTmp->FindField(host::Trim(boton.LookUpField))) {
        boton.LookUpValue = campo->AsString();
        return;
    }
    host::MessageDlg(QStringLiteral(" Error de parametrización de componente [") + boton.Name() +
                         QStringLiteral("] campo LookUpField [") + boton.LookUpField +
                         QStringLiteral("] no encontrado en query de consulta "),
                     host::MsgType::Error, host::OK);
}

void TCaptura::escribirDestino(const QString& destino, const QString& valor) {
    host::TField* campo = FDataSet->FieldByName(destino);
    const int tag = campo->Tag;
    campo->Tag = tag + 1000;
    // The tag must be restored on failure too. A tag of 5 is 1005 during the assignment; left that
    // way, the next write would raise it to 2005.
    try {
        campo->SetAsString(valor);
    } catch (...) {
        campo->Tag = tag;
        throw;
    }
    campo->Tag = tag;
}

// An empty result is ignored, as there is no row to accept. If BitBtnAceptarClick throws, the
// dialog neither closes nor sets the flag.
void TCaptura::DBGrid1DblClick(QObject*) {
    if (CdsTmp->IsEmpty())
        return;
    BitBtnAceptarClick(BitBtnAceptar);
    Close();
    gBoAceptado = true;
}
