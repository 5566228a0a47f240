// Test helpers: persistent fields on a dataset and in-memory client datasets filled with rows.
#pragma once

#include "Printers.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Fields.h"

#include <QVariantList>

#include <initializer_list>

namespace testing_support {

template <class F>
F* addField(host::TDataSet& dataSet, const QString& name, int size = 0,
            host::TFieldKind kind = host::fkData) {
    auto* field = new F(&dataSet);
    field->SetFieldName(name);
    if (size > 0)
        field->SetSize(size);
    field->SetFieldKind(kind);
    field->SetDataSet(&dataSet);
    return field;
}

// Appends one record whose data fields, in order, take the values.
inline void appendRow(host::TDataSet& dataSet, const QVariantList& values) {
    dataSet.Append();
    int i = 0;
    for (host::TField* field : dataSet.Fields()) {
        if (field->FieldKind() == host::fkData && i < values.size())
            field->SetAsVariant(values[i++]);
    }
    dataSet.Post();
}

inline void appendRows(host::TDataSet& dataSet, std::initializer_list<QVariantList> rows) {
    for (const QVariantList& row : rows)
        appendRow(dataSet, row);
}

} // namespace testing_support
