// The history of one record: the changes the server recorded, newest first, found by the key.
#pragma once

#include "host/widgets/RestaurarCambio.h"
#include "host/widgets/quendal_widgets_export.h"

#include "host/widgets/data/NombrarValor.h"

#include "appserver/AppServer.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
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

    // The change the selected row belongs to: the rows of one operation by one user at one time.
    CambioHistorial CambioSeleccionado() const;
    // Puts back the selected change's earlier values through OnRestaurar and reads the history
    // again, which then shows the restoring change too.
    void Restaurar();

    QTableWidget* Cambios;
    QLabel* lblResultado;
    QPushButton* btnRestaurar;
    QMap<QString, QLineEdit*> Llave;
    // Posts a change's earlier values; without it the window only shows the history.
    std::function<void(const CambioHistorial&)> OnRestaurar;

private:
    void actualizarRestaurar();

    SDCOMConnection& conexion_;
    QList<appserver::Row> historia_;
    QMap<QString, QString> etiquetas_;
    NombrarValor nombrar_;
};

} // namespace host
