// Asks what to do with a record's unsaved changes before something would drop them.
#pragma once

#include "host/core/quendal_core_export.h"

namespace host {

class TDataSet;

// For a dataset in edit or insert state: once the bound controls have written what the user
// typed, an unmodified record is cancelled; a modified one is posted or cancelled as the user
// answers "¿Desea guardar los cambios?". Returns false when the user chose Cancelar: the
// record stays as it is and the caller does not go on. A refused post raises its error and
// keeps the record with its values.
QUENDAL_CORE_EXPORT bool SavePendingChanges(TDataSet& dataSet);

} // namespace host
