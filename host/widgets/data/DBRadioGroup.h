// A group of radio buttons that shows which of a list of stored values a field holds.
#pragma once

#include "host/widgets/data/FieldDataLink.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

namespace host {

// Item i is checked when the field's text equals Values[i] (or, without values, Items[i]);
// none is checked for any other value. Clicking an item writes its value when the dataset can
// be edited.
class QUENDAL_WIDGETS_EXPORT TDBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);
    ~TDBRadioGroup() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return link_.Field(); }

    QStringList Items() const { return items_; }
    // The captions of the buttons, one button each.
    void SetItems(const QStringList& captions);
    QStringList Values() const { return values_; }
    // The stored values, position for position with the items.
    void SetValues(const QStringList& values);
    // The buttons are laid out in this many columns, row by row.
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    // The checked item, -1 when none is.
    int ItemIndex() const;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

private:
    QString valueOf(int index) const;
    void showField();
    void userClicked(int index);

    TFieldDataLink link_;
    QStringList items_;
    QStringList values_;
    QButtonGroup* buttons_;
    QGridLayout* layout_;
    int columns_ = 1;
    bool readOnly_ = false;
};

} // namespace host
