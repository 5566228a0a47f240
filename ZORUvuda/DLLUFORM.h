// The generic lookup dialog: runs a lookup statement and writes the chosen row back.
#pragma once

#include "host/widgets/Form.h"
#include "host/widgets/data/NombrarValor.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;

namespace host {
class SClientDataSet;
class SDCOMConnection;
class TDataSet;
class TDataSource;
class TField;
class TQNavegador;
class RequestReplay;
class TQPField;
class TQsCmbCodigo;
class TQSDBQbe;
class TQuendalDBgrid;
} // namespace host

namespace Ui {
class TCaptura;
}

class TCaptura : public host::TForm {
    Q_OBJECT
public:
    explicit TCaptura(QObject* owner);
    ~TCaptura() override;

    // Runs the lookup that the button describes; true when a row was accepted.
    bool EjecutarCaptura(host::TQPField* boton);

    // Configures the dialog instance `Captura` from a lookup button's members, runs the query
    // without rows, shows the dialog modally and, when values were taken, copies them into
    // `valores`. True when a row was accepted.
    static bool MostrarCaptura(host::SDCOMConnection* conexion, host::TDataSet* dataSet,
                               const QStringList& sql, const QStringList& variables,
                               const QStringList& destino, QStringList& valores,
                               const QStringList& titulos, QString titulo);

    // Components of the form.
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    host::TQsCmbCodigo* CmbCampos;
    QLineEdit* edtBusqueda;
    QLineEdit* edtValor;
    QToolButton* SpeedButton1;
    host::TQuendalDBgrid* DBGrid1;
    host::TQNavegador* QNavegador1;
    QFrame* Panel2;
    QPushButton* BitBtnAceptar;
    QPushButton* BitBtn2;
    host::TQSDBQbe* QSDBQbe1;
    QPushButton* BitBtn3;
    QFrame* sistemas;
    QLabel* ImgQuendal;
    QLabel* LblVersion;
    host::TDataSource* Datos1;
    host::SClientDataSet* CdsTmp;

    // Event handlers bound to the components.
    void FormShow(QObject* sender);
    void CdsTmpAfterOpen(host::TDataSet* dataSet);
    void Datos1DataChange(QObject* sender, host::TField* field);
    void edtBusquedaKeyPress(QObject* sender, QChar& key);
    void edtBusquedaChange(QObject* sender);
    void SpeedButton1Click(QObject* sender);
    void CmbCamposClick(QObject* sender);
    void BitBtnAceptarClick(QObject* sender);
    void DBGrid1DblClick(QObject* sender);

    // The lists of the current or last lookup: result columns taken, their target columns and
    // the values taken.
    const QStringList& Variables() const { return *FVariables; }
    const QStringList& Destino() const { return *FDestino; }
    const QStringList& Valores() const { return *FValores; }

    // Escape and closing the window cancel, like the "Cancelar" button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void crearComponentes();
    void nombrarControles();
    void nombrarColumnas();
    void grabarNombres(const host::NombrarValor& nombrar, int filas, host::RequestReplay& juntos);
    void enlazarEventos();
    // Writes the value into the target field, its tag raised by 1000 while it is assigned.
    void escribirDestino(const QString& destino, const QString& valor);
    // Takes the button's LookUpField column value into its LookUpValue.
    void tomarLookUpValue();

    std::unique_ptr<Ui::TCaptura> ui_;
    bool FBoAbrir = true;
    std::unique_ptr<QStringList> FVariables;
    std::unique_ptr<QStringList> FValores;
    std::unique_ptr<QStringList> FDestino;
    QPointer<host::TDataSet> FDataSet;
};

extern TCaptura* Captura;

// The lookup that the dialog currently serves (not owned).
extern QPointer<host::TQPField> gCampoActivo;
// Set when a row is accepted by double click.
extern bool gBoAceptado;
// The current lookup's column titles (the button's list, not owned).
extern const QStringList* gTitulos;
// The incremental search text before its latest change.
extern QString gStBusqueda;

// Clears the dialog unit's state when the module is unloaded.
void FinalizarDLLUFORM();
