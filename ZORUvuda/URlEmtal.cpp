/*
 * Builds the form for editing which garment size each applicant gets and ties its controls to the
 * QryRlEmtal dataset of DtmRlEmtal. The constructor lays out the panel, binds the controls and
 * configures the lookup buttons; FormCreate then attaches the dataset and names the key before the
 * inherited set-up runs. From there the dataset's state drives the form: a data link and the key
 * handlers keep the applicant code closed outside insertion, and the lookup clicks check the same
 * state before they run their query. Changing the company asks the application server again for
 * the linked programs' paths. The company code is read from the application's Tag wherever a query
 * needs it.
 */
#include "URlEmtal.h"

#include "ui_URlEmtal.h"

#include "DLLUFORM.h"
#include "DRlEmtal.h"
#include "URlEmtalFunciones.h"

#include "host/core/Application.h"
#include "host/core/CommaText.h"
#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/widgets/data/DBComboBox.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/QInfoAyuda.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QuendalDBgrid.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/Report.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QScrollArea>
#include <QToolButton>

TFrmRlEmtal* FrmRlEmtal = nullptr;

// Tells the window when its dataset opens, closes, or starts or ends an edit or insertion.
class TFrmRlEmtal::EstadoDatos final : public host::TDataLink {
public:
    // Keeps only a reference, so the link must not outlive the window; the window owns it through
    // estadoDatos_.
    explicit EstadoDatos(TFrmRlEmtal& ventana) : ventana_(ventana) {}

protected:
    void ActiveChanged() override { ventana_.fijarCodigoEmpleado(); }
    void EditingChanged() override { ventana_.fijarCodigoEmpleado(); }

private:
    TFrmRlEmtal& ventana_;
};

// The order matters: setupUi creates the controls that the pointers are copied from, and those
// pointers must be set before the layout, the bindings and the lookups use them.
TFrmRlEmtal::TFrmRlEmtal(QObject* owner)
    : host::TfrmFormaMaestro(owner), ui_(std::make_unique<Ui::TFrmRlEmtal>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("FrmRlEmtal"));
    SetClientSize(724, 441);
    QInfoAyuda = new host::TQInfoAyuda(this);
    QInfoAyuda->setObjectName(QStringLiteral("QInfoAyuda"));
    Pnl1 = ui_->Pnl1;
    LBL1 = ui_->LBL1;
    DBEdtCOD_EMPL = ui_->DBEdtCOD_EMPL;
    DBEdtDtfNomEmpleado = ui_->DBEdtDtfNomEmpleado;
    QPFEmpleado = ui_->QPFEmpleado;
    LBL3 = ui_->LBL3;
    DBEdtCOD_PREN = ui_->DBEdtCOD_PREN;
    DBEdtDtfNomPrenda = ui_->DBEdtDtfNomPrenda;
    LBL5 = ui_->LBL5;
    QPFPrenda = ui_->QPFPrenda;
    DBBOXDET_TALL = ui_->DBBOXDET_TALL;
    Lbl2 = ui_->Lbl2;
    Label1 = ui_->Label1;
    QPFDET_TALL = ui_->QPFDET_TALL;
    DBEdit1 = ui_->DBEdit1;

    // The detail panel keeps its distance to every side of the scroll box.
    auto* anclas = new QGridLayout(ScBFrmContenido);
    // The margins come from the design size: a 665 by 266 panel at (20, 3) in a 706 by 296 box
    // leaves 706 - 20 - 665 = 21 on the right and 296 - 3 - 266 = 27 at the bottom.
    anclas->setContentsMargins(20, 3, 706 - 20 - 665, 296 - 3 - 266);
    anclas->addWidget(Pnl1, 0, 0);
    // It shrinks with the scroll box down to what its visible controls take; below that the
    // scroll box scrolls.
    QRect controles;
    // The window is not shown yet, so isVisible() would be false for every control; isHidden() is
    // true just for those hidden explicitly, which then take no room in the minimum.
    for (const QWidget* control : Pnl1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isHidden())
            controles |= control->geometry();
    }
    // Adding the left edge to the right one repeats the left margin on the other side: controls
    // spanning 10 to 600 ask for a width of 610. The height is found the same way.
    Pnl1->setMinimumSize(controles.right() + controles.left(),
                         controles.bottom() + controles.top());

    DtmRlEmtal->EnlazarVentana(DCOMCnction, CdsGnEmpre);
    enlazarControles();
    configurarBusquedas();
    // Created after the controls are bound, because its notifications call fijarCodigoEmpleado,
    // which uses DBEdtCOD_EMPL and the grid's columns.
    estadoDatos_ = std::make_unique<EstadoDatos>(*this);
    estadoDatos_->SetDataSource(dtsFrm);
    AgregarFuncionesTallas(*this);
}

// Defaulted here rather than in the header, since the two unique_ptr members need the complete Ui
// class and EstadoDatos to delete them. Members go in reverse order, so the data link is destroyed
// before the Ui object.
TFrmRlEmtal::~TFrmRlEmtal() = default;

// Works out the whole state afresh on each call instead of toggling it, so repeated notifications
// do no harm.
void TFrmRlEmtal::fijarCodigoEmpleado() {
    const bool insertando = dtsFrm->State() == host::dsInsert;
    DBEdtCOD_EMPL->SetReadOnly(!insertando);
    // Outside insertion the code looks as read-only edits look on this desktop.
    DBEdtCOD_EMPL->SetColor(insertando ? QColor()
                                       : DBEdtCOD_EMPL->palette().color(QPalette::Window));
    // The grid is a second way into the same field, so its column has to follow the edit; it is
    // found by field name, wherever it stands among the columns.
    for (host::TColumn& columna : DBGFrm->Columns()) {
        if (columna.FieldName == QLatin1String("COD_EMPL"))
            columna.ReadOnly = !insertando;
    }
}

void TFrmRlEmtal::enlazarControles() {
    const struct {
        host::TDBEdit* edit;
        const char* campo;
    } enlaces[] = {{DBEdtCOD_EMPL, "COD_EMPL"},
                   {DBEdtDtfNomEmpleado, "DtfNomEmpleado"},
                   {DBEdtCOD_PREN, "COD_PREN"},
                   {DBEdtDtfNomPrenda, "DtfNomPrenda"},
                   {DBEdit1, "DtfNmbTalPren"}};
    // All five edits share dtsFrm, so attaching the dataset to that one source in FormCreate feeds
    // them together.
    for (const auto& enlace : enlaces) {
        enlace.edit->SetDataSource(dtsFrm);
        enlace.edit->SetDataField(QString::fromLatin1(enlace.campo));
    }
    DBBOXDET_TALL->SetDataSource(dtsFrm);
    DBEdtCOD_EMPL->OnKeyPress = [this](QObject* s, QChar& key) { DBEdtCOD_EMPLKeyPress(s, key); };
    QPFEmpleado->SetControl(DBEdtCOD_EMPL);
    QPFPrenda->SetControl(DBEdtCOD_PREN);
    QPFEmpleado->OnClick = [this](QObject* s) { QPFEmpleadoClick(s); };
    QPFPrenda->OnClick = [this](QObject* s) { QPFPrendaClick(s); };
    QPFDET_TALL->OnClick = [this](QObject* s) { QPFDET_TALLClick(s); };
    // Back from the preview or a printing dialog, the keyboard is in the view again.
    const auto informe = [this](QObject* origen) {
        host::guarded([&] { spbPreviewClick(origen); });
        EnfocarVista();
    };
    // Each button and action passes itself as the origin, because spbPreviewClick chooses the
    // report command by comparing that pointer. The pointer is captured by value, as the loop
    // variable is gone when the signal arrives.
    for (QToolButton* boton : {spbPreview, spbReporte})
        connect(boton, &QToolButton::clicked, this, [informe, boton] { informe(boton); });
    for (QAction* accion : {Imprimir3, Imprimir1, PrepararPgina1})
        connect(accion, &QAction::triggered, this, [informe, accion] { informe(accion); });
    QInfoAyuda->SetDataSource(dtsFrm);
    // Any key other than COD_EMPL is described by its size: code 38 with the name Grande gives "38
    // - Grande". The text comes from the dataset's current record, not from the key passed in.
    QInfoAyuda->DescribirLlave = [](const QString& llave) {
        if (llave == QLatin1String("COD_EMPL"))
            return DtmRlEmtal->QryRlEmtalDtfNomEmpleado->AsString();
        return DtmRlEmtal->QryRlEmtalCOD_TALL->AsString() + QStringLiteral(" - ") +
               DtmRlEmtal->QryRlEmtalDtfNmbTalPren->AsString();
    };
}

// The titles of each lookup stand in the order of the columns selected in its click handler, for
// example Identificación, Apellido, Nombre for cod_empl, ape_empl, nom_empl. Reordering one list
// without the other puts headings over the wrong data.
void TFrmRlEmtal::configurarBusquedas() {
    const struct {
        host::TQPField* boton;
        QStringList variables;
        QStringList valores;
        const char* titulo;
        QStringList titulos;
    } busquedas[] = {
        {QPFEmpleado,
         {QStringLiteral("COD_EMPL")},
         {},
         " Lista de Empleado",
         {QStringLiteral("Identificación"), QStringLiteral("Apellido"), QStringLiteral("Nombre")}},
        {QPFPrenda,
         {QStringLiteral("COD_PREN")},
         {QString()},
         " Lista de Prendas",
         {QStringLiteral("Código"), QStringLiteral("Prenda"), QStringLiteral("Material")}},
        {QPFDET_TALL,
         {QStringLiteral("COD_PREN"), QStringLiteral("COD_TALL")},
         {},
         " Lista de Tallas / Prendas",
         {QStringLiteral("Prenda"), QStringLiteral("Descripción Talla/ Prenda"),
          QStringLiteral("Talla")}},
    };
    for (const auto& busqueda : busquedas) {
        host::TQPField* boton = busqueda.boton;
        boton->Tag = 0;
        boton->Conexion = DCOMCnction;
        boton->DataSet = DtmRlEmtal->QryRlEmtal;
        boton->Titulo = QString::fromUtf8(busqueda.titulo);
        boton->Variables = busqueda.variables;
        // Variables and Destino receive the same names, so each lookup column keeps its name in
        // the assignment. The size lookup lists COD_PREN beside COD_TALL, because a size code is
        // only meaningful together with its garment.
        boton->Destino = busqueda.variables;
        boton->Valores = busqueda.valores;
        boton->Titulos = busqueda.titulos;
        boton->DataBaseName = QStringLiteral("DBQuendal");
    }
    // The sizes' list names the garment of each size; the rest already shows names.
    QPFDET_TALL->Nombrar = [this](const QString& columna, const QVariantMap& registro) {
        return columna == QLatin1String("COD_PREN") ? NombreValor(columna, registro) : QString();
    };
}

// Everything up to the inherited FormCreate is assigned first so that it is in place when that
// code runs; moving the call up would have it work with an unset dataset and key.
void TFrmRlEmtal::FormCreate(QObject* sender) {
    dtsFrm->SetDataSet(DtmRlEmtal->QryRlEmtal);
    DBQbe1->SetDataset(DtmRlEmtal->QryRlEmtal);
    gStNombProg = QStringLiteral("QRlEmtal");
    gStCampoLlave = QStringLiteral("COD_EMPL");
    gByParametro = 3;
    LlaveHistorial = {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"),
                      QStringLiteral("COD_PREN")};
    TfrmFormaMaestro::FormCreate(sender);
    VwAsignarRptPreview({DtmRlEmtal}, 0);
}

// Outside insertion every key becomes a null character. Only printable keys and backspace (8)
// beep; others, such as Escape (27), are dropped silently.
void TFrmRlEmtal::DBEdtCOD_EMPLKeyPress(QObject*, QChar& key) {
    if (DtmRlEmtal->QryRlEmtal->State() != host::dsInsert) {
        // A refused change is heard, not only missed.
        if (key.isPrint() || key == QChar(8))
            QApplication::beep();
        key = QChar(0);
    }
}

// The inherited handler runs first and may change the key; the applicant column then overrides its
// result. SelectedField can be null, hence the check before its name is read.
void TFrmRlEmtal::DBGFrmKeyPress(QObject* sender, QChar& key) {
    TfrmFormaMaestro::DBGFrmKeyPress(sender, key);
    const host::TField* campo = DBGFrm->SelectedField();
    if (campo && campo->FieldName() == QLatin1String("COD_EMPL") &&
        DtmRlEmtal->QryRlEmtal->State() != host::dsInsert)
        key = QChar(0);
}

// The query is closed before its parameters change and reopened with the new ones. The old items
// are cleared only after Open returns, so an exception from it leaves the previous list in place.
void TFrmRlEmtal::CargarCombo() {
    host::SClientDataSet* tallas = DtmRlEmtal->QryBiPrtal;
    tallas->Close();
    tallas->Params()
        .ParamByName(QStringLiteral("COD_EMPR"))
        .SetAsSmallInt(host::Application()->Tag);
    const host::TField* prenda = DtmRlEmtal->QryRlEmtalCOD_PREN;
    // A new assignment may have no garment yet; its null is sent as code 0.
    tallas->Params()
        .ParamByName(QStringLiteral("COD_PREN"))
        .SetAsFloat(prenda->IsNull() ? 0 : prenda->AsFloat());
    tallas->Open();
    DBBOXDET_TALL->ClearItems();
    while (!tallas->Eof()) {
        DBBOXDET_TALL->AddItem(DtmRlEmtal->QryBiPrtalDES_TALL->AsString());
        tallas->Next();
    }
}

QString TFrmRlEmtal::CodiUsua() const {
    return gStCodiUsua;
}

// Looks the name up by the record's own values, not by the form's current row, so it also serves
// records from elsewhere, such as the rows of the size lookup. A column other than the three
// handled gives an empty text without a query.
QString TFrmRlEmtal::NombreValor(const QString& columna, const QVariantMap& registro) {
    // The record's company wins; the application's current one fills in when the record does not
    // carry COD_EMPR.
    const QVariant empresa = registro.value(QStringLiteral("COD_EMPR"), host::Application()->Tag);
    const QVariantList empresaYPrenda{empresa.toInt(),
                                      registro.value(QStringLiteral("COD_PREN")).toDouble()};
    QVariant nombre;
    if (columna == QLatin1String("COD_EMPL"))
        nombre = DtmRlEmtal->Buscar(
            QStringLiteral("SELECT NOM_EMPL || ' ' || APE_EMPL FROM RL_EMPLE WHERE COD_EMPR = "
                           ":EMPRESA AND COD_EMPL = :EMPLEADO"),
            {empresa.toInt(), registro.value(columna).toDouble()});
    else if (columna == QLatin1String("COD_PREN"))
        nombre = DtmRlEmtal->Buscar(QStringLiteral("SELECT NOM_PREN FROM BI_PREND WHERE COD_EMPR "
                                                   "= :EMPRESA AND COD_PREN = :PRENDA"),
                                    empresaYPrenda);
    else if (columna == QLatin1String("COD_TALL"))
        nombre = DtmRlEmtal->Buscar(
            QStringLiteral("SELECT DES_TALL FROM BI_PRTAL WHERE COD_EMPR = :EMPRESA AND COD_PREN "
                           "= :PRENDA AND COD_TALL = :TALLA"),
            empresaYPrenda + QVariantList{registro.value(columna).toString()});
    return nombre.toString();
}

// The arguments of BuscarPathProgramaArreglo for the programs the window links to.
QVariantList TFrmRlEmtal::argumentosRutas() const {
    const QVariantList programas{QStringLiteral("\"QBiPrend\", \"QRlEmple\"")};
    const QString ingreso = gStCodiUsua + u' ' + gStPassUsua + u' ' + gStCodiEmpr + gStTipoUsuario;
    return {QVariant(programas), ingreso, gStTipoUsuario, gStCodiUsua, QVariant()};
}

// Announces the request that cmbEmpresaChange makes, with arguments from the same helper, so the
// two agree as long as the sign-on fields have not changed in between.
QList<appserver::CallRequest> TFrmRlEmtal::OpeningCalls() {
    return {{DCOMCnction->ServerName(), QStringLiteral("BuscarPathProgramaArreglo"),
             argumentosRutas()}};
}

void TFrmRlEmtal::cmbEmpresaChange(QObject* sender) {
    TfrmFormaMaestro::cmbEmpresaChange(sender);
    auto elementos = std::make_unique<QStringList>();
    QVariantList argumentos = argumentosRutas();
    // The call writes its results into argumentos, so the list must be a modifiable local copy.
    DCOMCnction->AppServer().Call(QStringLiteral("BuscarPathProgramaArreglo"), argumentos);
    gStTipoUsuario = argumentos.at(2).toString();
    gStCodiUsua = argumentos.at(3).toString();
    const QVariant respuesta = argumentos.at(4);
    // An answer that is no list, or an empty one, stops here, before at(0) would read past its
    // end.
    if (respuesta.typeId() != QMetaType::QVariantList || respuesta.toList().isEmpty())
        throw host::Exception(
            QStringLiteral("El servidor de aplicaciones no devolvió las rutas de los programas"));
    const QVariant primero = respuesta.toList().at(0);
    if (!primero.canConvert<QString>())
        throw host::EConvertError(
            QStringLiteral("La respuesta del servidor de aplicaciones no es un texto"));
    *elementos = host::SplitCommaText(primero.toString());
    QVariantList arreglo;
    for (const QString& elemento : std::as_const(*elementos))
        arreglo.append(elemento);
    // The labels follow the order of the programs in argumentosRutas: Label1 goes with QBiPrend
    // and the garment key, LBL1 with QRlEmple and the applicant key.
    QInfoAyuda->AsignarEventosMouseDown({Label1, LBL1}, arreglo);
    QInfoAyuda->CrearLlavesInformacion(QStringLiteral("cod_pren"), QStringLiteral("COD_PREN"),
                                       Label1);
    QInfoAyuda->CrearLlavesInformacion(QStringLiteral("cod_empl"), QStringLiteral("COD_EMPL"),
                                       LBL1);
}

// With soloInsercion only dsInsert passes; without it dsEdit passes too.
void TFrmRlEmtal::abrirBusqueda(host::TQPField* boton, bool soloInsercion, QStringList lineas) {
    const host::TDataSetState estado = DtmRlEmtal->QryRlEmtal->State();
    if (estado != host::dsInsert && (soloInsercion || estado != host::dsEdit))
        return;
    // The list must not be empty and its last line must end ready for a number: with company 3,
    // "WHERE COD_EMPR = " becomes "WHERE COD_EMPR = 3". The list is taken by value, so the
    // caller's lines stay as they were.
    lineas.last() += QString::number(host::Application()->Tag);
    boton->SQL.clear();
    boton->SQL << lineas;
    Captura->EjecutarCaptura(boton);
}

// The applicant is part of the assignment's key, so this lookup is open during insertion only, as
// the edit is.
void TFrmRlEmtal::QPFEmpleadoClick(QObject*) {
    abrirBusqueda(QPFEmpleado, true,
                  {QStringLiteral(" SELECT cod_empl, ape_empl, nom_empl FROM rl_emple "),
                   QStringLiteral(" WHERE cod_empr = ")});
}

void TFrmRlEmtal::QPFPrendaClick(QObject*) {
    abrirBusqueda(QPFPrenda, false,
                  {QStringLiteral("SELECT COD_PREN, NOM_PREN, MAT_PREN "),
                   QStringLiteral("FROM BI_PREND "), QStringLiteral("WHERE COD_EMPR = ")});
}

// The statement filters by company and not by the garment already chosen, so the list spans every
// garment and each row carries its COD_PREN.
void TFrmRlEmtal::QPFDET_TALLClick(QObject*) {
    abrirBusqueda(QPFDET_TALL, false,
                  {QStringLiteral(" SELECT DISTINCT COD_PREN, DES_TALL, COD_TALL FROM BI_PRTAL "),
                   QStringLiteral(" WHERE COD_EMPR =")});
}

// Any sender not compared here ends in the printer set-up, which is how PrepararPgina1 gets there;
// a new report command needs its own branch.
void TFrmRlEmtal::spbPreviewClick(QObject* sender) {
    if (sender == spbPreview || sender == Imprimir3)
        DtmRlEmtal->frxReport1->ShowReport();
    else if (sender == spbReporte || sender == Imprimir1)
        DtmRlEmtal->frxReport1->Print();
    else
        DtmRlEmtal->PrinterSetupDialog1->Execute();
}
