// A dataset field: one column of the current record, with its conversions and display settings.
#pragma once

#include "host/core/Component.h"
#include "host/core/data/Currency.h"
#include "host/core/data/DataTypes.h"
#include "host/core/quendal_core_export.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace host {

class TDataSet;

// The base of the typed fields. A field is owned by its dataset when the dataset created it
// from the server's columns, or by the data module that declared it (a persistent field, bound
// to its dataset with SetDataSet before the dataset opens).
class QUENDAL_CORE_EXPORT TField : public TComponent {
    Q_OBJECT
public:
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Adds the field to the dataset's fields (the dataset must be closed).
    void SetDataSet(TDataSet* dataSet);

    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The column title; the field name until one is set.
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& label);
    // Characters of a text field (0: no limit); 0 for the other kinds.
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    // Characters a grid column shows.
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // Lookup fields: the value is LookupResultField of the LookupDataSet row whose
    // LookupKeyFields equal this record's KeyFields (lists separated by ';').
    TDataSet* LookupDataSet() const;
    void SetLookupDataSet(TDataSet* dataSet);
    QString LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
    QString LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const QString& name) { lookupResultField_ = name; }
    QString KeyFields() const { return keyFields_; }
    void SetKeyFields(const QString& names) { keyFields_ = names; }

    // The value of the current record. Assigning requires the dataset in edit or insert state
    // (a calculated field: inside OnCalcFields).
    bool IsNull() const;
    void Clear();
    QVariant AsVariant() const;
    QVariant Value() const { return AsVariant(); }
    void SetAsVariant(const QVariant& value);
    void SetValue(const QVariant& value) { SetAsVariant(value); }
    QString AsString() const;
    void SetAsString(const QString& text);
    int AsInteger() const;
    void SetAsInteger(int value);
    double AsFloat() const;
    void SetAsFloat(double value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    // The text a control shows for the current record.
    QString DisplayText() const { return ShownText(AsVariant()); }
    // The text a control shows for a value: DisplayTextOf, as OnGetText changes it.
    QString ShownText(const QVariant& value) const {
        const QString text = DisplayTextOf(value);
        return OnGetText ? OnGetText(value, text) : text;
    }
    // Changes the text shown for a value, never the value: a name beside a code, say.
    std::function<QString(const QVariant& value, const QString& text)> OnGetText;

    // The text of a value of this field, as AsString renders it.
    QString TextOf(const QVariant& value) const;
    // The text a control shows for a value of this field.
    virtual QString DisplayTextOf(const QVariant& value) const { return TextOf(value); }

    // Runs after a value has been assigned to the field of the record being edited.
    std::function<void(TField*)> OnChange;

protected:
    TField(TFieldType type, QObject* owner);

    // The value in the field's own kind, from what a record holds (as the server sent it or
    // as it was stored); null when it does not convert.
    virtual QVariant toCanonical(const QVariant& stored) const = 0;
    // The value to store for an assigned non-null value; raises EConvertError when it does not
    // convert, naming the field.
    virtual QVariant fromValue(const QVariant& value) const = 0;
    virtual int defaultDisplayWidth() const = 0;

    [[noreturn]] void conversionError(const QString& text, const char* what) const;

private:
    friend class TDataSet;

    void layoutChanged();

    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    QString fieldName_;
    QString displayLabel_;
    int size_ = 0;
    int displayWidth_ = -1;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    TDataSet* dataSet_ = nullptr;
    QPointer<TDataSet> lookupDataSet_;
    QString lookupKeyFields_;
    QString lookupResultField_;
    QString keyFields_;
    // Where the dataset keeps the value while open: the column of a data field, the slot of a
    // calculated field.
    int fieldNo_ = -1;
    int calcNo_ = -1;
};

} // namespace host
