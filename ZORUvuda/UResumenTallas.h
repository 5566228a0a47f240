// The order summary window: garments by sizes of the list's applicants, with a stacked bar
// chart of the garments selected, its exports and its report.
#pragma once

#include "DResumenTallas.h"

#include <QDialog>

#include <memory>

class QChartView;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class TFrmRlEmtal;

class TFrmResumenTallas : public QDialog {
    Q_OBJECT
public:
    // Counts the list of `ventana` at once and again whenever its records or its search change.
    explicit TFrmResumenTallas(TFrmRlEmtal& ventana);
    ~TFrmResumenTallas() override;

    // Counts again: by the server, or from the rows shown while the list is searched.
    void Actualizar();
    const ResumenTallas& Resumen() const { return resumen_; }
    // What the summary counts, as its title says it.
    QString Titulo() const;

    void ExportarXlsx();
    void ExportarCsv();
    void Imprimir();

    QLabel* lblTitulo;
    QTableWidget* Tabla;
    QChartView* Grafico;
    QPushButton* btnExcel;
    QPushButton* btnCsv;
    QPushButton* btnImprimir;

private:
    class Aviso;
    void llenarTabla();
    void llenarGrafico();
    void programar();

    TFrmRlEmtal& ventana_;
    ResumenTallas resumen_;
    QString busqueda_;
    int filasBuscadas_ = 0;
    QString titulo_;
    QTimer* pendiente_;
    std::unique_ptr<Aviso> aviso_;
};
