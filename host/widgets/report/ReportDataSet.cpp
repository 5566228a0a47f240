/*
 * Hands a report its dataset, opening it if it is closed; the dataset is not owned, and once it is
 * destroyed Open throws.
 */
#include "host/widgets/report/ReportDataSet.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"

namespace host {

TfrxDBDataset::TfrxDBDataset(QObject* owner) : TComponent(owner) {}

TDataSet& TfrxDBDataset::Open() const {
    if (!dataSet_)
        throw Exception(
            QStringLiteral("El conjunto de datos %1 del reporte no tiene datos").arg(userName_));
    if (!dataSet_->Active())
        dataSet_->Open();
    return *dataSet_;
}

} // namespace host
