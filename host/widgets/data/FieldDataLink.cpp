/*
 * Keeps a control bound to a field by name. A new name, an activation or a layout change runs the
 * same lookup, which then fires OnDataChange; the other notices go straight to whichever callbacks
 * are set.
 */
#include "host/widgets/data/FieldDataLink.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"

namespace host {

void TFieldDataLink::SetFieldName(const QString& name) {
    fieldName_ = name;
    resolveField();
}

bool TFieldDataLink::CanWrite() const {
    return field_ && field_->FieldKind() == fkData && !field_->ReadOnly();
}

void TFieldDataLink::resolveField() {
    TDataSet* dataSet = DataSet();
    field_ =
        Active() && dataSet && !fieldName_.isEmpty() ? dataSet->FindField(fieldName_) : nullptr;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::ActiveChanged() {
    resolveField();
}

void TFieldDataLink::LayoutChanged() {
    resolveField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A null field stands for the whole record, so it refreshes the control whichever field is
    // bound.
    if ((!field || field == field_) && OnDataChange)
        OnDataChange();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::UpdateData() {
    if (OnUpdateData)
        OnUpdateData();
}

} // namespace host
