// The history of one record: the changes the server recorded, newest first, found by the key.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include "host/widgets/NombrarValor.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace host {

class SDCOMConnection;

class QUENDAL_WIDGETS_EXPORT TfrmHistorialRegistro : public QDialog {
    Q_OBJECT
public:
    // One edit per key field, filled with `key` (a deleted record is found by typing its key);
    // `etiquetas` names the columns as the window shows them, `nombrar` puts names next to
    // codes. Searches at once when the key is complete.
    TfrmHistorialRegistro(SDCOMConnection& conexion, const QStringList& camposLlave,
                          const QVariantMap& llave, const QMap<QString, QString>& etiquetas,
                          QWidget* parent = nullptr, NombrarValor nombrar = {});

    // Reads the history of the key in the edits; a server error is reported, not thrown.
    void Buscar();

    QTableWidget* Cambios;
    QLabel* lblResultado;
    QMap<QString, QLineEdit*> Llave;

private:
    SDCOMConnection& conexion_;
    QMap<QString, QString> etiquetas_;
    NombrarValor nombrar_;
};

} // namespace host
