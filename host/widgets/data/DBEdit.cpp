/*
 * Carries text between a line edit and a dataset field. The field link calls showField when data
 * changes; typing goes through startEditing, which puts the dataset into edit state, and
 * userEdited marks the text as pending. writeBack then assigns pending text when editing finishes,
 * when the link asks for it or when UpdateRecord is called.
 */
#include "host/widgets/data/DBEdit.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"

#include <QKeySequence>
#include <QStyle>

namespace host {

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { writeBack(); };
    connect(this, &QLineEdit::textEdited, this, [this] { guarded([this] { userEdited(); }); });
    connect(this, &QLineEdit::editingFinished, this, [this] { guarded([this] { writeBack(); }); });
}

TDBEdit::~TDBEdit() = default;

void TDBEdit::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
}

void TDBEdit::SetDataField(const QString& name) {
    link_.SetFieldName(name);
}

void TDBEdit::SetColor(const QColor& color) {
    color_ = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Base,
                     color.isValid() ? color : style()->standardPalette().color(QPalette::Base));
    setPalette(colours);
}

bool TDBEdit::canModify() const {
    return isEnabled() && !isReadOnly() && link_.CanWrite();
}

// Puts the dataset into edit state for the user's change; false when it cannot be edited.
bool TDBEdit::startEditing() {
    if (!canModify())
        return false;
    if (link_.Editing())
        return true;
    // The record does not change by starting to edit it: the text, cursor and selection the
    // user is working on stay as they are.
    starting_ = true;
    const bool edited = link_.Edit();
    starting_ = false;
    return edited;
}

bool TDBEdit::modifiesText(const QKeyEvent& event) const {
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
        event.matches(QKeySequence::Delete) || event.matches(QKeySequence::Undo) ||
        event.matches(QKeySequence::Redo))
        return true;
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        return true;
    const QString typed = event.text();
    // Control characters such as Tab or Enter are not printable, so they do not start an edit.
    return !typed.isEmpty() && typed.front().isPrint();
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    deliverKeyPress(this, OnKeyPress, event, [this](QKeyEvent* key) {
        // A key that would change the text is refused when the dataset cannot be edited.
        if (modifiesText(*key) && !isReadOnly() && !startEditing()) {
            key->accept();
            return;
        }
        QLineEdit::keyPressEvent(key);
    });
}

void TDBEdit::userEdited() {
    if (showing_)
        return;
    // Covers changes that come without a key press, such as a paste from the context menu; if
    // editing is refused, the field's text replaces them.
    if (!startEditing()) {
        showField();
        return;
    }
    modified_ = true;
}

void TDBEdit::showField() {
    if (starting_)
        return;
    TField* field = link_.Field();
    showing_ = true;
    if (field) {
        // While editing, the plain value is shown, since it is what writeBack assigns; otherwise
        // the display form is.
        setText(link_.Editing() ? field->AsString() : field->DisplayText());
        const bool text = field->DataType() == ftString || field->DataType() == ftWideString;
        // A text field of size 10 accepts 10 characters; other types, or a size of 0, get 32767,
        // the default of QLineEdit.
        setMaxLength(text && field->Size() > 0 ? field->Size() : 32767);
    } else {
        clear();
    }
    showing_ = false;
    modified_ = false;
}

void TDBEdit::writeBack() {
    // Leaving the edit without typing writes nothing, so a formatted display text does not reach
    // the field.
    if (!modified_ || !canModify())
        return;
    if (!link_.Editing() && !link_.Edit())
        return;
    const QString typed = text();
    link_.Field()->SetAsString(typed);
    // Cleared only after the assignment: if the conversion throws, the text still counts as
    // pending.
    modified_ = false;
}

void TDBEdit::UpdateRecord() {
    writeBack();
}

} // namespace host
