/*
 * Shows a message about a label when it is pressed with the mouse. Labels are registered with a
 * program text, with key names or with both, in either order, and share one entry each. The entry
 * is turned into text only at the press, so the field value shown is that of the dataset's current
 * record.
 */
#include "host/widgets/data/QInfoAyuda.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"

#include <QEvent>
#include <QLabel>

namespace host {

TQInfoAyuda::TQInfoAyuda(QObject* owner) : TComponent(owner) {}

TQInfoAyuda::Key& TQInfoAyuda::keyOf(QLabel* label) {
    // The filter is installed only on first registration. When the label is destroyed its entry
    // goes too, so a later label at the same address cannot inherit it; the pointer serves purely
    // as a key there.
    if (!keys_.contains(label)) {
        label->installEventFilter(this);
        connect(label, &QObject::destroyed, this,
                [this, label] { keys_.remove(static_cast<QLabel*>(label)); });
    }
    return keys_[label];
}

void TQInfoAyuda::AsignarEventosMouseDown(const QList<QLabel*>& labels, const QVariantList& items) {
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Labels and items pair by position; a label beyond the end of items gets an empty
        // program.
        if (labels[i])
            keyOf(labels[i]).program = i < items.size() ? items[i].toString() : QString();
    }
}

void TQInfoAyuda::CrearLlavesInformacion(const QString& keyLower, const QString& keyUpper,
                                         QLabel* label) {
    if (!label)
        return;
    Key& key = keyOf(label);
    key.lower = keyLower;
    key.upper = keyUpper;
}

QString TQInfoAyuda::Informacion(QLabel* label) const {
    const Key key = keys_.value(label);
    QString text = QStringLiteral("Programa relacionado: ") + key.program;
    if (key.upper.isEmpty())
        return text;
    const TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    const TField* field = dataSet && dataSet->Active() ? dataSet->FindField(key.upper) : nullptr;
    // Both values are filled in by one arg call, so a "%2" inside the key name is not taken for a
    // placeholder.
    text += QStringLiteral("\n%1 = %2").arg(key.upper, field ? field->AsString() : QString());
    if (DescribirLlave) {
        if (const QString description = DescribirLlave(key.upper); !description.isEmpty())
            text += u'\n' + description;
    }
    return text;
}

bool TQInfoAyuda::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // guarded keeps an exception from escaping into Qt's event loop. The press is not consumed
        // here but goes on to the base filter.
        if (auto* label = qobject_cast<QLabel*>(watched); label && keys_.contains(label))
            guarded([&] { MessageDlg(Informacion(label), MsgType::Information, OK); });
    }
    return TComponent::eventFilter(watched, event);
}

} // namespace host
