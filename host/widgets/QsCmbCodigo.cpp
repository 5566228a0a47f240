/*
 * Draws and measures a combobox whose text may not fit its field. TextoMostrado cuts the current
 * text to the width campoTexto gets from the style, and both the painting and the tooltip use it,
 * so they agree on when the text is cut. Codigos is matched to the entries by position alone.
 */
#include "host/widgets/QsCmbCodigo.h"

#include "host/core/ErrorReport.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace host {

TQsCmbCodigo::TQsCmbCodigo(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this] {
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
    connect(this, &QComboBox::currentTextChanged, this, [this] { actualizarAyuda(); });
}

QRect TQsCmbCodigo::campoTexto() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   this);
}

QString TQsCmbCodigo::TextoMostrado() const {
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, campoTexto().width());
}

// As wide as the longest entry, so that a layout never stretches the box past its text.
QSize TQsCmbCodigo::sizeHint() const {
    QSize hint = QComboBox::sizeHint();
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The part of the hint that is not text field; a negative result counts as zero. With a hint
    // of 90, a field of 60 and a longest entry of 100, the width becomes 130.
    const int frame = hint.width() - campoTexto().width();
    hint.setWidth(std::max(hint.width(), widest + std::max(frame, 0)));
    return hint;
}

void TQsCmbCodigo::showPopup() {
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 8);
    QComboBox::showPopup();
}

void TQsCmbCodigo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // An editable box shows its text in its own line edit, so no label is drawn over it.
    if (!isEditable()) {
        option.currentText = TextoMostrado();
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
}

void TQsCmbCodigo::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    actualizarAyuda();
}

void TQsCmbCodigo::actualizarAyuda() {
    setToolTip(TextoMostrado() == currentText() ? QString() : currentText());
}

QStringList TQsCmbCodigo::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

QString TQsCmbCodigo::CodigoSeleccionado() const {
    const int index = currentIndex();
    // No selection gives index -1, and Codigos may be shorter than the list; both yield an empty
    // code.
    return index >= 0 && index < Codigos.size() ? Codigos.at(index) : QString();
}

} // namespace host
