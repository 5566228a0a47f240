// The maintenance window of the applicants' garment sizes.
#pragma once

#include "host/widgets/Ugnnorma.h"

#include <memory>

class QFrame;
class QLabel;

namespace host {
class TDBComboBox;
class TDBEdit;
class TQInfoAyuda;
class TQPField;
} // namespace host

namespace Ui {
class TFrmRlEmtal;
}

class TFrmRlEmtal : public host::TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TFrmRlEmtal(QObject* owner);
    ~TFrmRlEmtal() override;

    host::TQInfoAyuda* QInfoAyuda;
    QFrame* Pnl1;
    QLabel* LBL1;
    host::TDBEdit* DBEdtCOD_EMPL;
    host::TDBEdit* DBEdtDtfNomEmpleado;
    host::TQPField* QPFEmpleado;
    QLabel* LBL3;
    host::TDBEdit* DBEdtCOD_PREN;
    host::TDBEdit* DBEdtDtfNomPrenda;
    QLabel* LBL5;
    host::TQPField* QPFPrenda;
    host::TDBComboBox* DBBOXDET_TALL;
    QLabel* Lbl2;
    QLabel* Label1;
    host::TQPField* QPFDET_TALL;
    host::TDBEdit* DBEdit1;

    void FormCreate(QObject* sender) override;
    void cmbEmpresaChange(QObject* sender) override;
    void DBGFrmKeyPress(QObject* sender, QChar& key) override;
    void DBEdtCOD_EMPLKeyPress(QObject* sender, QChar& key);
    void QPFEmpleadoClick(QObject* sender);
    void QPFPrendaClick(QObject* sender);
    void QPFDET_TALLClick(QObject* sender);
    // The report commands: the preview, printing, or the printer set-up.
    void spbPreviewClick(QObject* sender);

    // Reloads the size list with the sizes of the current assignment's garment.
    void CargarCombo();
    // The current user's code.
    QString CodiUsua() const;

    // The applicant's name, the garment's name and the size's description of a record.
    QString NombreValor(const QString& columna, const QVariantMap& registro) override;

protected:
    QList<appserver::CallRequest> OpeningCalls() override;

private:
    QVariantList argumentosRutas() const;
    void configurarBusquedas();
    // Fills the button's statement with `lineas`, the company code ending the last one, and
    // runs the lookup; nothing happens outside insertion, or outside edit and insertion.
    void abrirBusqueda(host::TQPField* boton, bool soloInsercion, QStringList lineas);
    void enlazarControles();
    // Lets the applicant code change only while an assignment is inserted, by every path:
    // typing, the clipboard, the context menu, dragging, an input method and the grid.
    void fijarCodigoEmpleado();

    class EstadoDatos;
    std::unique_ptr<Ui::TFrmRlEmtal> ui_;
    std::unique_ptr<EstadoDatos> estadoDatos_;
};

extern TFrmRlEmtal* FrmRlEmtal;
