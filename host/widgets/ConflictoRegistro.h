// The user's choice when someone else changed or deleted a record first: per changed column the
// value read, the value now and the user's value, with who changed it and when.
#pragma once

#include "host/core/data/RecordConflict.h"
#include "host/widgets/data/NombrarValor.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace host {

class SClientDataSet;

// The audit columns, stamped on every post: who saved a record, when and how.
QUENDAL_WIDGETS_EXPORT const QStringList& CamposAuditoria();

class QUENDAL_WIDGETS_EXPORT TfrmConflictoRegistro : public QDialog {
    Q_OBJECT
public:
    // The dialog's results; closing it is cancelling.
    enum Eleccion { Cancelar = QDialog::Rejected, ConservarMios = 10, TomarLosSuyos = 11 };

    // `dataset` names the columns as the window shows them; `nombrar` puts names next to codes,
    // and the key columns it names say in the title which record it is. The audit columns are
    // left out: who changed the record and when is said above the table.
    TfrmConflictoRegistro(const RecordConflict& conflicto, const SClientDataSet& dataset,
                          const QStringList& keyFields, const NombrarValor& nombrar = {},
                          QWidget* parent = nullptr);

    // Which record it is: its key columns with their names.
    QLabel* lblRegistro;
    QLabel* lblQuien;
    QTableWidget* Diferencias;
    QPushButton* btnConservar;
    QPushButton* btnTomar;
    QPushButton* btnCancelar;
};

// Makes every post of `dataset` that the server refuses as a conflict ask the user: keep mine
// (the record is based on the stored one with the user's values on top and stays in edit to be
// posted again), take theirs (the user's changes are dropped and the stored record is shown) or
// cancel (the record stays as the user left it). `keyFields` find the record in the main table.
QUENDAL_WIDGETS_EXPORT void ResolverConflictos(SClientDataSet& dataset,
                                               const QStringList& keyFields, QWidget* parent,
                                               NombrarValor nombrar = {});

} // namespace host
