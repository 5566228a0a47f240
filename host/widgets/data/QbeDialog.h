// The query-by-example dialog: one entry per field, checked by its button when accepted.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class QLineEdit;

namespace host {

class TField;
class TQSDBQbe;

// Each entry takes a value, a comparison prefix (=, <>, <, <=, >, >=), a range "a..b", a text
// ending in '%' or "nulo". Accepting is refused, with a message and the entries kept, while a
// value does not convert to its field's type.
class QUENDAL_WIDGETS_EXPORT TQbeDialog : public QDialog {
    Q_OBJECT
public:
    TQbeDialog(TQSDBQbe& qbe, const QList<TField*>& fields, QWidget* parent = nullptr);

    // The entry of a field, null when the dialog has none for it.
    QLineEdit* Entry(const QString& fieldName) const;
    QMap<QString, QString> EntryTexts() const;

    void accept() override;

private:
    TQSDBQbe& qbe_;
    QMap<QString, QLineEdit*> entries_;
};

} // namespace host
