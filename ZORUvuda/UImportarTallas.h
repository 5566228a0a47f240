// The preview of an import of sizes: every row of the file as new, change, unchanged or refused
// with its reason, the columns matched by name or chosen; nothing is written until Importar.
#pragma once

#include "DImportarTallas.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

class TFrmImportarTallas : public QDialog {
    Q_OBJECT
public:
    TFrmImportarTallas(const QString& archivo, HojaTallas hoja, DatosEmpresa datos,
                       QWidget* parent = nullptr);
    ~TFrmImportarTallas() override;

    const QList<FilaImportada>& Filas() const { return filas_; }
    // Rows of each state, in the order of EstadoImportacion.
    QList<int> Cuentas() const;
    // Checks the rows again with the columns chosen.
    void Clasificar();

    QLabel* lblArchivo;
    QComboBox* cmbEmpleado;
    QComboBox* cmbPrenda;
    QComboBox* cmbTalla;
    QTableView* Vista;
    QLabel* lblResumen;
    QPushButton* btnImportar;

private:
    class Modelo;
    HojaTallas hoja_;
    DatosEmpresa datos_;
    QList<FilaImportada> filas_;
    Modelo* modelo_;
};
