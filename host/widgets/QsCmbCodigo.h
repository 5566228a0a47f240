// A combobox that shows descriptions and keeps a parallel list of codes.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

namespace host {

class QUENDAL_WIDGETS_EXPORT TQsCmbCodigo : public QComboBox {
    Q_OBJECT
public:
    explicit TQsCmbCodigo(QWidget* parent = nullptr);

    // The codes, position for position with the displayed items.
    QStringList Codigos;

    // The displayed item list.
    QStringList Items() const;
    void ClearItems() { clear(); }
    void AddItem(const QString& text) { addItem(text); }

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    // The code of the selected entry, or the empty text when none is selected.
    QString CodigoSeleccionado() const;

    // Runs when the user picks an entry.
    std::function<void(QObject* sender)> OnClick;

    // The selected entry's text as the box shows it: cut short with "…" where it does not fit,
    // the whole text then in the tooltip and in the list, which is as wide as its entries.
    QString TextoMostrado() const;
    QSize sizeHint() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect campoTexto() const;
    void actualizarAyuda();
};

} // namespace host
