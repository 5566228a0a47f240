// The information keys: labels that, when pressed, tell the user the related program and the
// key value of the current record.
#pragma once

#include "host/core/Component.h"
#include "host/core/data/DataSource.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>

class QLabel;

namespace host {

class QUENDAL_WIDGETS_EXPORT TQInfoAyuda : public TComponent {
    Q_OBJECT
public:
    explicit TQInfoAyuda(QObject* owner = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source) { source_ = source; }

    // Gives each label, in order, the program path of the same position in `items` (a label
    // without an item gets none) and makes a mouse press on it show its information.
    void AsignarEventosMouseDown(const QList<QLabel*>& labels, const QVariantList& items);
    // The key column of the label: `keyUpper` names a field of the data source's dataset.
    void CrearLlavesInformacion(const QString& keyLower, const QString& keyUpper, QLabel* label);

    // The text a press on the label shows: "Programa relacionado: <path>\n<KEY> = <value>",
    // followed by a line with DescribirLlave's answer when it gives one.
    QString Informacion(QLabel* label) const;

    // The owner's description of the current key value (an applicant's name, ...).
    std::function<QString(const QString& keyUpper)> DescribirLlave;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QString program;
        QString lower;
        QString upper;
    };

    Key& keyOf(QLabel* label);

    QPointer<TDataSource> source_;
    QHash<QLabel*, Key> keys_;
};

} // namespace host
