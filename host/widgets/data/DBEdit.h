// A line edit bound to one field of a data source's dataset.
#pragma once

#include "host/widgets/data/FieldDataLink.h"
#include "host/widgets/data/KeyPress.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QColor>
#include <QLineEdit>

namespace host {

// Shows the field's text of the current record. The user's typing puts the dataset into edit
// state (when the data source's AutoEdit allows it, otherwise the key is refused); the typed
// text reaches the field on Enter, when the edit loses the focus, and when the dataset is
// about to post. A read-only or disabled edit never writes.
class QUENDAL_WIDGETS_EXPORT TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return link_.Field(); }

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    QColor Color() const { return color_; }
    // The background colour; an invalid colour restores the style's.
    void SetColor(const QColor& color);

    // The user changed the text since it was last shown or written.
    bool Modified() const { return modified_; }
    // Writes pending text into the field (EConvertError when it does not convert).
    void UpdateRecord();

    // Runs for every typed character (control characters included) before the edit sees it.
    KeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool canModify() const;
    bool startEditing();
    bool modifiesText(const QKeyEvent& event) const;
    void showField();
    void userEdited();
    void writeBack();

    TFieldDataLink link_;
    QColor color_;
    bool modified_ = false;
    bool showing_ = false;
    bool starting_ = false;
};

} // namespace host
