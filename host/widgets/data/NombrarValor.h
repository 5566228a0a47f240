// How a window puts names next to the codes of a record in the dialogs that show its values.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace host {

// The name that goes with a code of a record (by column name in upper case, the record's other
// columns at hand); empty when the column has none.
using NombrarValor = std::function<QString(const QString& columna, const QVariantMap& registro)>;

} // namespace host
