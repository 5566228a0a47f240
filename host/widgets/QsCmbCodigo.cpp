/*
 * Pairs displayed entries with codes by position and passes the user's picks to a handler.
 */
#include "host/widgets/QsCmbCodigo.h"

#include "host/core/ErrorReport.h"

namespace host {

TQsCmbCodigo::TQsCmbCodigo(QWidget* parent) : QComboBox(parent) {
    // Unlike currentIndexChanged, activated stays silent when code calls SetItemIndex.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
}

QStringList TQsCmbCodigo::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

QString TQsCmbCodigo::CodigoSeleccionado() const {
    const int index = currentIndex();
    return index >= 0 && index < Codigos.size() ? Codigos.at(index) : QString();
}

} // namespace host
