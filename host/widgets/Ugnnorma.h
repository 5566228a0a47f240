// The host's master window, base of every module's maintenance window; with the host globals.
#pragma once

#include "appserver/AppServer.h"
#include "host/core/HostGlobals.h"
#include "host/widgets/Form.h"
#include "host/widgets/data/NombrarValor.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QToolButton;

namespace Ui {
class TfrmFormaMaestro;
}

namespace host {

class SClientDataSet;
class SDCOMConnection;
class TDataSet;
struct CambioHistorial;
class TDataSource;
class TDBEdit;
class TDBRadioGroup;
class TQNavegador;
class TQNotas;
class TQSDBQbe;
class TQsCmbCodigo;
class TQuendalDBgrid;

class QUENDAL_WIDGETS_EXPORT TfrmFormaMaestro : public TForm {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QObject* owner = nullptr);
    ~TfrmFormaMaestro() override;

    // The master window's set-up: connects to the application server, loads the companies
    // and opens the bound dataset for the current company. A derived window binds dtsFrm and
    // DBQbe1 first and then calls it from its own FormCreate.
    virtual void FormCreate(QObject* sender);
    // Takes over the report components of the given modules (indices 0 to `high`).
    void VwAsignarRptPreview(const QList<QObject*>& modulos, int high);
    // The reaction to a change of company in the selector: the application's Tag, the
    // company dataset's current row, gStCodiEmpr and the bound dataset follow the choice.
    // Unsaved changes are saved or dropped first as the user answers; Cancelar keeps the
    // company and raises EAbort.
    virtual void cmbEmpresaChange(QObject* sender);
    // Key press in the grid: Enter switches to the detail view.
    virtual void DBGFrmKeyPress(QObject* sender, QChar& key);

    void CambiarAltura(int height);
    void CambiarTamano(int width, int height);

    // Shows the history of the current record, found by the fields of LlaveHistorial.
    void MostrarHistorial();
    // The key fields of the bound dataset's main table; without them there is no history and a
    // conflicting post is only reported, not resolved.
    QStringList LlaveHistorial;

    // The name that goes with a code of a record (columns by name in upper case); empty: the
    // column has none. Puts names next to codes wherever the window names a record.
    virtual QString NombreValor(const QString& columna, const QVariantMap& registro);
    // The current record's key columns that have names, "label: code - name" one a line.
    QString DescripcionRegistro();

    // Shows the detail view instead of the grid, or back.
    void MostrarDetalle(bool detalle);
    bool DetalleVisible() const;
    // Gives the keyboard to the list, or in the detail view to its first control that takes it.
    void EnfocarVista();

    // The modules whose report components the window shows and prints.
    const QList<QPointer<QObject>>& ModulosReporte() const { return modulosReporte_; }

    QFrame* PnlFrmPrncpal;
    QFrame* Panel2;
    QFrame* PnlGrdFrm;
    TQuendalDBgrid* DBGFrm;
    QScrollArea* ScBFrm;
    // The detail view's content, laid out inside ScBFrm.
    QWidget* ScBFrmContenido;
    QFrame* pnlAuditor;
    TDBEdit* DBEdtAuditUsuario;
    TDBEdit* DBEdtAuditHora;
    TDBRadioGroup* dbrgAuditor;
    QFrame* PnlStatus;
    QLabel* lblEstado;
    QLabel* lblRegistro;
    // "n de N" while the list is searched.
    QLabel* lblBusqueda;
    // The search over every column of the list (Ctrl+F); Esc clears it.
    QLineEdit* edtBuscar;
    QFrame* GridPanel1;
    QFrame* PnlQuendal;
    QLabel* ImgQuendal;
    TQsCmbCodigo* cmbEmpresa;
    QFrame* PnlMenu;
    TQNavegador* QNvgdrFrm;
    TQSDBQbe* DBQbe1;
    QToolButton* spbGridDetalle;
    QToolButton* spbReporte;
    QToolButton* spbPreview;
    TQNotas* NotasQuendal;
    QMenuBar* MMnFrm;
    QMenu* Archivo1;
    QAction* Imprimir3;
    QAction* PrepararPgina1;
    QAction* Imprimir1;

    TDataSource* dtsFrm;
    SDCOMConnection* DCOMCnction;
    // The companies: COD_EMPR, NOM_EMPR, NIT_EMPR, BMP_REPO; the current row is the current
    // company.
    SClientDataSet* CdsGnEmpre;
    // A general-purpose dataset for single-value lookups.
    SClientDataSet* CdsGeneral;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Back from a dialog or the preview, the keyboard goes to the view unless a visible control
    // of the window still holds it.
    bool event(QEvent* event) override;
    // Closing with unsaved changes asks whether to save them; Cancelar keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    // Applies the form's dynamic properties named "<part>.<property>" to its parts, and
    // "DBGFrm.Columns" to the grid.
    void AplicarAjustes();
    // The grid's columns, one line each: field;width;ReadOnly;colour (all but the field may
    // be left out or empty).
    void AsignarColumnas(const QStringList& columnas);
    // The late-bound calls the window makes as it opens, sent together with its first reads;
    // none by default.
    virtual QList<appserver::CallRequest> OpeningCalls() { return {}; }

private:
    void cargarEmpresas();
    void seleccionarEmpresa(int empresa);
    void abrirDatos();
    // The bound dataset's rows are those of the current company.
    void fijarEmpresa();
    std::vector<appserver::BatchRequest> openingRequests();
    // Saves or drops the bound dataset's pending changes as the user answers; false: the
    // user chose to stay with them.
    bool guardarCambios();
    NombrarValor nombrador();
    void actualizarEstado();
    void buscar(const QString& texto);
    void restaurar(TDataSet& datos, const CambioHistorial& cambio);

    std::unique_ptr<Ui::TfrmFormaMaestro> ui_;
    QList<QPointer<QObject>> modulosReporte_;
};

} // namespace host
