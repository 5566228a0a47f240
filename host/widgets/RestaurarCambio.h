// Putting back the values a record had before one change of its history, as a new change.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

namespace host {

class TDataSet;

// One change of a record as the history holds it: the operation ("I", "U" or "D"), the key the
// history was read under and, by column name in upper case, each changed column's value
// before and after it (as text, null for an empty value).
struct CambioHistorial {
    QString operacion;
    QVariantMap llave;
    QMap<QString, QVariant> anteriores;
    QMap<QString, QVariant> nuevos;

    // An insert has no earlier values to go back to.
    bool restaurable() const {
        return operacion == QLatin1String("U") || operacion == QLatin1String("D");
    }
};

// Posts the change's earlier values through `datos` as the user's own change: a changed record
// is edited back, a deleted one inserted again. The audit columns `auditoria` are left to the
// record rules and the server. The record is found in `datos` by `camposLlave` under the key it
// has after the change. The post runs as any other (its rules, the conflict dialog); a refused
// post leaves the record in edit with the restored values. Unsaved changes of the user are
// saved or dropped first as the user answers. Exception when the changed record is
// not among the dataset's records.
QUENDAL_WIDGETS_EXPORT void RestaurarCambio(TDataSet& datos, const QStringList& camposLlave,
                                            const QStringList& auditoria,
                                            const CambioHistorial& cambio);

} // namespace host
