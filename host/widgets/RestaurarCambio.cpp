/*
 * Turns one change of the history back into an edit of the dataset and posts it. Pending changes
 * are settled before the dataset moves to the record or appends one, because either step would
 * disturb an edit still open.
 */
#include "host/widgets/RestaurarCambio.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/core/data/PendingChanges.h"

namespace host {
namespace {

void asignar(TField& campo, const QVariant& texto) {
    if (texto.isNull())
        campo.Clear();
    else
        campo.SetAsString(texto.toString());
}

// The key the record has after the change: the history's key with any key column the change
// itself altered.
QVariantList llaveActual(const QStringList& camposLlave, const CambioHistorial& cambio) {
    QVariantList llave;
    for (const QString& campo : camposLlave) {
        const QString columna = campo.toUpper();
        // An update that changed a key column from 5 to 7 left the record under 7, so the new
        // value goes before the key the history was read with.
        llave << cambio.nuevos.value(columna, cambio.llave.value(campo)).toString();
    }
    return llave;
}

} // namespace

void RestaurarCambio(TDataSet& datos, const QStringList& camposLlave, const QStringList& auditoria,
                     const CambioHistorial& cambio) {
    if (!cambio.restaurable())
        throw Exception(QStringLiteral("El registro no existía antes de este cambio; no hay "
                                       "valores anteriores que restaurar."));
    // Changes not saved yet are the user's to save or drop first.
    if (!SavePendingChanges(datos))
        Abort();
    if (cambio.operacion == QLatin1String("D")) {
        // The deleted record is gone, so there is nothing to locate and its values go into a new
        // one.
        datos.Append();
    } else {
        if (!datos.Locate(camposLlave.join(u';'), llaveActual(camposLlave, cambio)))
            throw Exception(QStringLiteral("El registro de este cambio no está en la lista; "
                                           "consúltelo para restaurar sus valores."));
        datos.Edit();
    }
    for (auto it = cambio.anteriores.begin(); it != cambio.anteriores.end(); ++it) {
        if (auditoria.contains(it.key(), Qt::CaseInsensitive))
            continue;
        // A column of the history that the dataset does not have is passed over.
        if (TField* campo = datos.FindField(it.key()))
            asignar(*campo, it.value());
    }
    datos.Post();
}

} // namespace host
