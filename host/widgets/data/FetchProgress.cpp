#include "host/widgets/data/FetchProgress.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace host {

void FetchEveryRecord(TDataSet& data, QWidget* parent) {
    if (data.AllRecordsFetched())
        return;
    constexpr int batch = 4096;
    const auto label = [&data] {
        const int held = data.DisplayRowCount() - (data.State() == dsInsert ? 1 : 0);
        return QStringLiteral("Leyendo los registros de la lista: %L1 leídos").arg(held);
    };
    // The total is not known until the last record has come: the bar only shows work going on.
    QProgressDialog window(label(), QStringLiteral("Cancelar"), 0, 0, parent);
    window.setWindowTitle(QStringLiteral("Leyendo los registros"));
    window.setWindowModality(Qt::WindowModal);
    window.setMinimumDuration(300);
    window.setValue(0); // starts the clock of the minimum duration
    while (data.FetchRecords(batch) > 0) {
        window.setLabelText(label());
        // The window shows itself once its minimum duration has passed; until then the user's
        // input waits, so that nothing else starts while the records come.
        QCoreApplication::processEvents(window.isVisible() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
        if (window.wasCanceled())
            throw EAbort();
    }
}

} // namespace host
