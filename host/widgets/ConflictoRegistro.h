// The user's choice when someone else changed or deleted a record first: per changed column the
// value read, the value now and the user's value, with who changed it and when.
#pragma once

#include "host/core/data/RecordConflict.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace host {

class SClientDataSet;

class QUENDAL_WIDGETS_EXPORT TfrmConflictoRegistro : public QDialog {
    Q_OBJECT
public:
    // The dialog's results; closing it is cancelling.
    enum Eleccion { Cancelar = QDialog::Rejected, ConservarMios = 10, TomarLosSuyos = 11 };

    // `dataset` names the columns as the window shows them.
    TfrmConflictoRegistro(const RecordConflict& conflicto, const SClientDataSet& dataset,
                          QWidget* parent = nullptr);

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
                                               const QStringList& keyFields, QWidget* parent);

} // namespace host
