// A report dataset: a dataset of the application under the name the report's texts use.
#pragma once

#include "host/core/Component.h"
#include "host/core/data/DataSet.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QPointer>

namespace host {

class QUENDAL_WIDGETS_EXPORT TfrxDBDataset : public TComponent {
    Q_OBJECT
public:
    explicit TfrxDBDataset(QObject* owner = nullptr);

    // The name the report's expressions use, as in [UserName."FIELD"].
    QString UserName() const { return userName_; }
    void SetUserName(const QString& name) { userName_ = name; }
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

    // The dataset, opened when it is closed; it stays open when the report ends.
    TDataSet& Open() const;

private:
    QString userName_;
    QPointer<TDataSet> dataSet_;
};

} // namespace host
