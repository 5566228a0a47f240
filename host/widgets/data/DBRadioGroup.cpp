/*
 * Maps a field's text to one checked radio button and back. The button ids are item positions,
 * which valueOf turns into stored values for both directions: showField looks for the position
 * that matches the field, userClicked writes the value of the clicked one. Changes to items,
 * columns or values end in showField, so the checked button follows the field.
 */
#include "host/widgets/data/DBRadioGroup.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/Field.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace host {

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(6, 2, 6, 2);
    layout_->setSpacing(0);
    link_.OnDataChange = [this] { showField(); };
    connect(buttons_, &QButtonGroup::idClicked, this,
            [this](int index) { guarded([&] { userClicked(index); }); });
}

TDBRadioGroup::~TDBRadioGroup() = default;

void TDBRadioGroup::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
}

void TDBRadioGroup::SetDataField(const QString& name) {
    link_.SetFieldName(name);
}

void TDBRadioGroup::SetItems(const QStringList& captions) {
    items_ = captions;
    // The old buttons are removed and deleted first, so that ids start again at 0 and match the
    // new captions.
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], this);
        buttons_->addButton(button, i);
        // With 2 columns, item 3 goes to row 1, column 1.
        layout_->addWidget(button, i / columns_, i % columns_);
    }
    showField();
}

void TDBRadioGroup::SetColumns(int columns) {
    // At least 1, because SetItems divides by it.
    columns_ = qMax(1, columns);
    SetItems(items_);
}

void TDBRadioGroup::SetValues(const QStringList& values) {
    values_ = values;
    showField();
}

int TDBRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

QString TDBRadioGroup::valueOf(int index) const {
    // A position past the end of the list yields an empty string.
    return values_.isEmpty() ? items_.value(index) : values_.value(index);
}

void TDBRadioGroup::showField() {
    TField* field = link_.Field();
    const QString value = field ? field->AsString().trimmed() : QString();
    int checked = -1;
    // The first match wins, and without a field the loop does not run, so checked stays -1.
    for (int i = 0; field && i < items_.size() && checked < 0; ++i) {
        if (valueOf(i) == value)
            checked = i;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the states are set; otherwise no state with none checked could be shown.
    buttons_->setExclusive(false);
    for (QAbstractButton* button : buttons_->buttons())
        button->setChecked(buttons_->id(button) == checked);
    buttons_->setExclusive(true);
}

void TDBRadioGroup::userClicked(int index) {
    // Qt has already checked the clicked button by now, so a refused click must be undone from the
    // field.
    if (readOnly_ || !link_.CanWrite() || !link_.Edit()) {
        showField();
        return;
    }
    link_.Field()->SetAsString(valueOf(index));
}

} // namespace host
