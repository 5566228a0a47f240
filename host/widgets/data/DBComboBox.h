// A combobox bound to one field: it shows the field's text among its items and writes the
// item the user picks.
#pragma once

#include "host/widgets/data/FieldDataLink.h"
#include "host/widgets/data/KeyPress.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QComboBox>
#include <QStringList>

namespace host {

// With an empty DataField it shows and writes no value: it is then a plain item list bound to
// the data source. Picking an item puts the dataset into edit state (AutoEdit) and assigns the
// item's text to the field.
class QUENDAL_WIDGETS_EXPORT TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    ~TDBComboBox() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return link_.Field(); }

    QStringList Items() const;
    void ClearItems();
    void AddItem(const QString& text);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }

    // Runs for every typed character before the combobox sees it.
    KeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showField();
    void userPicked(int index);

    TFieldDataLink link_;
    bool showing_ = false;
};

} // namespace host
