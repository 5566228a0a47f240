/*
 * Implements the base field as a thin front on its dataset: the field keeps its settings, while
 * values are read through fieldValue and written through assignField. The typed getters convert
 * what AsVariant returns, and the typed setters all end in SetAsVariant, so the dataset's
 * assignment rules apply to each of them.
 */
#include "host/core/data/Field.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Values.h"

#include <limits>

namespace host {

TField::TField(TFieldType type, QObject* owner) : TComponent(owner), dataType_(type) {}

TField::~TField() {
    if (dataSet_)
        dataSet_->removeField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    // Joins the new dataset before leaving the old one, so that an exception from addField leaves
    // the field attached where it was.
    if (dataSet)
        dataSet->addField(this); // checks that it is closed and that the name is free
    if (dataSet_)
        dataSet_->removeField(this);
    dataSet_ = dataSet;
}

TDataSet* TField::LookupDataSet() const {
    // Reads a QPointer, which turns null by itself when the lookup dataset is destroyed first.
    return lookupDataSet_;
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    lookupDataSet_ = dataSet;
}

void TField::SetFieldKind(TFieldKind kind) {
    fieldKind_ = kind;
}

void TField::SetFieldName(const QString& name) {
    fieldName_ = name;
}

void TField::SetDisplayLabel(const QString& label) {
    displayLabel_ = label;
    layoutChanged();
}

int TField::DisplayWidth() const {
    // Any negative width, such as the initial -1, selects the default of the field's type; 0
    // counts as a width that was set.
    return displayWidth_ < 0 ? defaultDisplayWidth() : displayWidth_;
}

void TField::SetDisplayWidth(int width) {
    displayWidth_ = width;
    layoutChanged();
}

void TField::SetVisible(bool visible) {
    visible_ = visible;
    layoutChanged();
}

void TField::layoutChanged() {
    // Without a dataset there is nobody to tell, but the setting has already been stored.
    if (dataSet_)
        dataSet_->fieldLayoutChanged();
}

bool TField::IsNull() const {
    return values::isNull(AsVariant());
}

void TField::Clear() {
    SetAsVariant(QVariant());
}

QVariant TField::AsVariant() const {
    // A field without a dataset reads as null, whereas assigning to it throws.
    return dataSet_ ? dataSet_->fieldValue(this) : QVariant();
}

void TField::SetAsVariant(const QVariant& value) {
    if (!dataSet_)
        throw EDatabaseError(QStringLiteral("El campo '%1' no pertenece a ningún conjunto de datos")
                                 .arg(fieldName_));
    dataSet_->assignField(this, value);
}

QString TField::AsString() const {
    return TextOf(AsVariant());
}

void TField::SetAsString(const QString& text) {
    SetAsVariant(text);
}

int TField::AsInteger() const {
    // Converts to 64 bits first, so that a value too large for int is reported instead of being
    // cut: 3000000000 is above 2147483647 and raises EConvertError.
    const qint64 value = values::toInteger(AsVariant());
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("%1 no es un valor entero válido para el campo '%2'")
                                .arg(value)
                                .arg(fieldName_));
    return static_cast<int>(value);
}

void TField::SetAsInteger(int value) {
    SetAsVariant(value);
}

double TField::AsFloat() const {
    return values::toDouble(AsVariant());
}

void TField::SetAsFloat(double value) {
    SetAsVariant(value);
}

QDateTime TField::AsDateTime() const {
    return values::toDateTime(AsVariant());
}

void TField::SetAsDateTime(const QDateTime& value) {
    // An invalid date is assigned as null, with the same effect as Clear().
    SetAsVariant(value.isValid() ? QVariant(value) : QVariant());
}

Currency TField::AsCurrency() const {
    return values::toCurrency(AsVariant());
}

void TField::SetAsCurrency(Currency value) {
    SetAsVariant(QVariant::fromValue(value));
}

QString TField::TextOf(const QVariant& value) const {
    return values::toText(value);
}

void TField::conversionError(const QString& text, const char* what) const {
    // The three-argument arg() replaces all markers in one pass, so a text such as '5%2' appears
    // as typed; chained calls would fill in its %2.
    throw EConvertError(QStringLiteral("'%1' no es %2 para el campo '%3'")
                            .arg(text, QString::fromUtf8(what), fieldName_));
}

} // namespace host
