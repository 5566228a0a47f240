/*
 * Keeps a combobox and a dataset field in step. The field link calls showField when the data
 * changes, and a user's choice goes through userPicked into the field. The item list can change at
 * any time, so adding or clearing items selects the field's text again.
 */
#include "host/widgets/data/DBComboBox.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/Field.h"

namespace host {

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
    link_.OnDataChange = [this] { showField(); };
    // Qt emits activated only for a user's choice, not for the setCurrentIndex call in showField.
    connect(this, &QComboBox::activated, this,
            [this](int index) { guarded([&] { userPicked(index); }); });
}

TDBComboBox::~TDBComboBox() = default;

void TDBComboBox::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
}

void TDBComboBox::SetDataField(const QString& name) {
    link_.SetFieldName(name);
}

QStringList TDBComboBox::Items() const {
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TDBComboBox::ClearItems() {
    clear();
    showField();
}

void TDBComboBox::AddItem(const QString& text) {
    addItem(text);
    showField();
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
    deliverKeyPress(this, OnKeyPress, event,
                    [this](QKeyEvent* key) { QComboBox::keyPressEvent(key); });
}

void TDBComboBox::showField() {
    if (DataField().isEmpty())
        return;
    TField* field = link_.Field();
    showing_ = true;
    // Text found among no items gives -1, which leaves nothing selected.
    setCurrentIndex(field ? findText(field->AsString()) : -1);
    showing_ = false;
}

void TDBComboBox::userPicked(int index) {
    if (showing_ || !link_.CanWrite())
        return;
    // The combobox already displays the refused choice, so the field's own text is put back.
    if (!isEnabled() || !link_.Edit()) {
        showField();
        return;
    }
    link_.Field()->SetAsString(itemText(index));
}

} // namespace host
