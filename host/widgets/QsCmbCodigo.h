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
};

} // namespace host
