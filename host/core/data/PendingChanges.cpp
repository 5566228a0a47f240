/*
 * Settles a record under edit by posting it, cancelling it or leaving it open, and tells the
 * caller whether to go on.
 */
#include "host/core/data/PendingChanges.h"

#include "host/core/Dialogs.h"
#include "host/core/data/DataSet.h"

namespace host {

bool SavePendingChanges(TDataSet& dataSet) {
    const TDataSetState state = dataSet.State();
    if (state != dsEdit && state != dsInsert)
        return true;
    // Must come before Modified(), which could otherwise miss text still held in a bound control.
    dataSet.UpdateRecord();
    if (!dataSet.Modified()) {
        dataSet.Cancel();
        return true;
    }
    switch (MessageDlg(QStringLiteral("¿Desea guardar los cambios?"), MsgType::Confirmation,
                       Yes | No | Cancel, Yes)) {
    case Yes:
        dataSet.Post();
        return true;
    case No:
        dataSet.Cancel();
        return true;
    default:
        return false;
    }
}

} // namespace host
