// The data link of a control bound to one field: it finds the field by name and tells the
// control when the field's value, the record or the editing state changed.
#pragma once

#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace host {

class QUENDAL_WIDGETS_EXPORT TFieldDataLink final : public TDataLink {
public:
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The bound field of the open dataset; null when there is none.
    TField* Field() const { return field_; }
    // The field can take a value from the control: a data field that is not read-only.
    bool CanWrite() const;

    // Shows the current value again (the record, the field or the dataset changed).
    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    // The dataset asks for the pending text before it posts.
    std::function<void()> OnUpdateData;

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void resolveField();

    QString fieldName_;
    QPointer<TField> field_;
};

} // namespace host
