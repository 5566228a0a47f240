#include "DLLUFORM.h"

#include "ui_DLLUFORM.h"

#include "host/core/FormatSettings.h"
#include "host/widgets/data/Glyphs.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/SysUtils.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/core/data/RequestReplay.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QNavegador.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QDate>
#include <QHash>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStyle>

#include <cstdint>
#include <memory>

// EjecutarCaptura and MostrarCaptura both work through this pointer, so it must be set before
// either is called.
TCaptura* Captura = nullptr;

// A QPointer turns null when the button is destroyed, which tomarLookUpValue checks before it uses
// it.
QPointer<host::TQPField> gCampoActivo;
bool gBoAceptado = false;
const QStringList* gTitulos = nullptr;
QString gStBusqueda;

void FinalizarDLLUFORM() {
    gStBusqueda.clear();
}

namespace {

// The statement text of a list of lines: every line followed by a line break.
QString textoDeLineas(const QStringList& lineas) {
    QString texto;
    for (const QString& linea : lineas)
        texto += linea + QStringLiteral("\r\n");
    return texto;
}

// Tells whether a condition has to be joined with AND or opened with WHERE. Upper-casing each line
// makes the match independent of case, and the loop stops at the first line that contains the
// word.
bool tieneWhere(const QStringList& lineas) {
    bool encontrado = false;
    for (std::uint16_t i = 0; i < lineas.size() && !encontrado; ++i)
        encontrado = host::UpperCase(lineas.at(i)).contains(QLatin1String("WHERE"));
    return encontrado;
}

} // namespace

// The order matters: enlazarEventos dereferences the widgets, CdsTmp and Datos1 that
// crearComponentes sets. The three lists are created once here and afterwards only cleared, so the
// accessors can return references to them.
TCaptura::TCaptura(QObject* owner) : host::TForm(owner), ui_(std::make_unique<Ui::TCaptura>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Captura"));
    // A fixed dialog border without border icons: no close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetClientSize(721, 409);
    setFixedSize(size());
    crearComponentes();
    enlazarEventos();
    FVariables = std::make_unique<QStringList>();
    FValores = std::make_unique<QStringList>();
    FDestino = std::make_unique<QStringList>();
}

// The destructor has to be defined here, where ui_DLLUFORM.h makes Ui::TCaptura a complete type;
// the header only declares it, and unique_ptr needs the full type to delete it.
TCaptura::~TCaptura() {
    FVariables.reset();
    FValores.reset();
    FDestino.reset();
}

void TCaptura::crearComponentes() {
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;
    Label5 = ui_->Label5;
    CmbCampos = ui_->CmbCampos;
    edtBusqueda = ui_->edtBusqueda;
    edtValor = ui_->edtValor;
    SpeedButton1 = ui_->SpeedButton1;
    DBGrid1 = ui_->DBGrid1;
    QNavegador1 = ui_->QNavegador1;
    Panel2 = ui_->Panel2;
    BitBtnAceptar = ui_->BitBtnAceptar;
    BitBtn2 = ui_->BitBtn2;
    QSDBQbe1 = ui_->QSDBQbe1;
    BitBtn3 = ui_->BitBtn3;
    sistemas = ui_->sistemas;
    ImgQuendal = ui_->ImgQuendal;
    LblVersion = ui_->LblVersion;
    ImgQuendal->setPixmap(host::glyphs::logo());

    CdsTmp = new host::SClientDataSet(this);
    CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
    CdsTmp->SetProviderName(QStringLiteral("DtsPTemporal"));
    CdsTmp->SetCompany(0);
    CdsTmp->SetSAuditFields(false);
    Datos1 = new host::TDataSource(this);
    Datos1->setObjectName(QStringLiteral("Datos1"));
    Datos1->SetDataSet(CdsTmp);

    DBGrid1->SetDataSource(Datos1);
    DBGrid1->SetEditing(false);
    DBGrid1->SetColorFilaA(Qt::white);
    DBGrid1->SetColorFilaB(palette().color(QPalette::ToolTipBase));
    DBGrid1->SetColorFoco(palette().color(QPalette::Highlight));
    QNavegador1->SetDataSource(Datos1);
    QNavegador1->SetVisibleButtons({host::TQNavegador::nbFirst, host::TQNavegador::nbPrior,
                                    host::TQNavegador::nbNext, host::TQNavegador::nbLast});
    QNavegador1->SetFlat(true);
    QSDBQbe1->PermiteFiltro = false;
    QSDBQbe1->Refrescar = true;
    QSDBQbe1->SQLUpperCase = true;

    SpeedButton1->setIcon(host::glyphs::icon(host::glyphs::Glyph::Magnifier));
    BitBtnAceptar->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    nombrarControles();
}

// Alt and the underlined letter of a caption go to its field; screen readers name every control.
void TCaptura::nombrarControles() {
    Label3->setBuddy(CmbCampos);
    Label4->setBuddy(edtBusqueda);
    Label5->setBuddy(edtValor);
    const struct {
        QWidget* control;
        const char* nombre;
    } nombres[] = {{CmbCampos, "Campo"},
                   {edtBusqueda, "Búsqueda incremental"},
                   {edtValor, "Búsqueda por valor"},
                   {SpeedButton1, "Buscar por valor"},
                   {DBGrid1, "Resultados"},
                   {QNavegador1, "Navegador"},
                   {BitBtnAceptar, "Aceptar"},
                   {BitBtn2, "Cancelar"},
                   {QSDBQbe1, "Consulta por ejemplo"},
                   {BitBtn3, "Ayuda"},
                   {ImgQuendal, "Acerca de Quendal"},
                   {LblVersion, "Versión"}};
    for (const auto& [control, nombre] : nombres)
        control->setAccessibleName(QString::fromUtf8(nombre));
    SpeedButton1->setToolTip(QStringLiteral("Buscar por valor"));
    BitBtnAceptar->setToolTip(QStringLiteral("Tomar la fila actual (Enter)"));
    BitBtn2->setToolTip(QStringLiteral("Cerrar sin tomar ninguna fila (Esc)"));
}

void TCaptura::enlazarEventos() {
    OnShow = [this](QObject* sender) { FormShow(sender); };
    CdsTmp->AfterOpen = [this](host::TDataSet* dataSet) { CdsTmpAfterOpen(dataSet); };
    Datos1->OnDataChange = [this](host::TDataSource* sender, host::TField* field) {
        Datos1DataChange(sender, field);
    };
    CmbCampos->OnClick = [this](QObject* sender) { CmbCamposClick(sender); };
    DBGrid1->OnDblClick = [this](QObject* sender) { DBGrid1DblClick(sender); };
    edtBusqueda->installEventFilter(this);
    DBGrid1->installEventFilter(this);
    connect(edtBusqueda, &QLineEdit::textChanged, this,
            [this] { host::guarded([this] { edtBusquedaChange(edtBusqueda); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { host::guarded([this] { SpeedButton1Click(SpeedButton1); }); });
    // The buttons' modal results close the dialog once the click handler has run, also when
    // the handler failed.
    connect(BitBtnAceptar, &QPushButton::clicked, this, [this] {
        host::guarded([this] { BitBtnAceptarClick(BitBtnAceptar); });
        SetModalResult(host::mrOk);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(host::mrCancel); });
}

// Returns what MostrarCaptura returns. The button's own Valores list is passed by reference, so
// the values taken end up in the button.
bool TCaptura::EjecutarCaptura(host::TQPField* boton) {
    // Both assignments must precede MostrarCaptura: FormShow reads FBoAbrir while the dialog
    // opens, and tomarLookUpValue reads gCampoActivo during acceptance. A button with Tag 0 opens
    // with its rows loaded; another Tag starts with the query button instead.
    Captura->FBoAbrir = boton->Tag == 0;
    gCampoActivo = boton;
    return MostrarCaptura(boton->Conexion, boton->DataSet, boton->SQL, boton->Variables,
                          boton->Destino, boton->Valores, boton->Titulos, boton->Titulo);
}

bool TCaptura::MostrarCaptura(host::SDCOMConnection* conexion, host::TDataSet* dataSet,
                              const QStringList& sql, const QStringList& variables,
                              const QStringList& destino, QStringList& valores,
                              const QStringList& titulos, QString titulo) {
    TCaptura& dialogo = *Captura;
    gBoAceptado = false;
    dialogo.FVariables->clear();
    dialogo.FValores->clear();
    dialogo.FDestino->clear();
    dialogo.FVariables->append(variables);
    dialogo.FDestino->append(destino);
    dialogo.FDataSet = dataSet;
    dialogo.SetCaption(titulo);
    dialogo.CdsTmp->SetRemoteServer(conexion);
    dialogo.CdsTmp->SetCommandText(QString());
    dialogo.CdsTmp->SetCommandText(textoDeLineas(sql));
    dialogo.QSDBQbe1->SetDataset(dialogo.CdsTmp);
    gTitulos = &titulos;
    dialogo.QSDBQbe1->Tag = tieneWhere(sql) ? 1 : 0;

    // A blank date format is set for the whole process, not only for this dialog.
    if (host::Trim(host::ShortDateFormat()).isEmpty())
        host::SetShortDateFormat(QStringLiteral("dd/MM/yyyy"));
    dialogo.QSDBQbe1->FormatoFecha = host::ShortDateFormat();
    dialogo.QSDBQbe1->BoCaptura = true;
    dialogo.QSDBQbe1->Inicializar(false);

    // An always-false condition: the result's columns without rows.
    const QString sinFilas =
        dialogo.QSDBQbe1->Tag == 0 ? QStringLiteral(" WHERE 1=0") : QStringLiteral(" AND 1=0");
    // A lookup that opens on its rows sends that reading with the first, in one round trip to a
    // server that sends batches together.
    if (dialogo.FBoAbrir && conexion->SendsBatchesTogether()) {
        dialogo.QSDBQbe1->Preparar(QString());
        const appserver::OpenRequest todas = dialogo.CdsTmp->OpeningRequest();
        dialogo.QSDBQbe1->Preparar(sinFilas);
        conexion->Prefetch({dialogo.CdsTmp->OpeningRequest(), todas});
    }
    const auto enviadas = qScopeGuard([conexion] { conexion->EndPrefetch(); });
    dialogo.QSDBQbe1->Qquery(sinFilas);
    dialogo.DBGrid1->setEnabled(true);

    const bool resultado = dialogo.ShowModal() == host::mrOk || gBoAceptado;
    if (!dialogo.FValores->isEmpty()) {
        valores.clear();
        valores.append(*dialogo.FValores);
    }
    dialogo.CdsTmp->Close();
    return resultado;
}

void TCaptura::FormShow(QObject*) {
    QSDBQbe1->setAutoRaise(false);
    const QDate hoy = QDate::currentDate();
    LblVersion->setText(QStringLiteral("Versión ") + hoy.toString(QStringLiteral("yy")) +
                        QStringLiteral(".0 ") + hoy.toString(QStringLiteral("yyyy")));
    if (FBoAbrir)
        QSDBQbe1->Qquery(QString());
    else
        QSDBQbe1->click();

    CmbCampos->Codigos.clear();
    CmbCampos->ClearItems();
    const bool conTitulos = gTitulos && !gTitulos->isEmpty();
    const QList<host::TField*>& campos = CdsTmp->Fields();
    for (std::uint16_t i = 0; i < campos.size(); ++i) {
        const QString nombre = campos.at(i)->FieldName();
        CmbCampos->Codigos.append(nombre);
        // Columns beyond the titles show their names.
        CmbCampos->AddItem(conTitulos && i < gTitulos->size() ? gTitulos->at(i) : nombre);
    }
    CmbCampos->SetItemIndex(0);
    edtBusqueda->setText(QString());
    edtValor->setText(QString());
    // Every lookup starts where the clerk types what is sought.
    edtBusqueda->setFocus(Qt::OtherFocusReason);
}

void TCaptura::CdsTmpAfterOpen(host::TDataSet*) {
    if (gTitulos && !gTitulos->isEmpty()) {
        if (gTitulos->size() != CdsTmp->FieldCount()) {
            host::ShowMessage(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        } else {
            for (std::uint16_t i = 0; i < gTitulos->size(); ++i)
                CdsTmp->Fields().at(i)->SetDisplayLabel(gTitulos->at(i));
        }
    }
    nombrarColumnas();
    // Nudging the width makes the grid paint itself again with the new titles.
    DBGrid1->resize(DBGrid1->width() + 1, DBGrid1->height());
    DBGrid1->resize(DBGrid1->width() - 1, DBGrid1->height());
    // Every column of the result in sight, from the first, each time a lookup opens.
    DBGrid1->FitColumnsToView();
}

// Names beside the codes of the columns that the lookup button names; each code's name is asked
// for once in a lookup.
void TCaptura::nombrarColumnas() {
    if (!gCampoActivo || !gCampoActivo->Nombrar)
        return;
    const host::NombrarValor nombrar = gCampoActivo->Nombrar;
    for (host::TField* campo : CdsTmp->Fields()) {
        const QString columna = campo->FieldName().toUpper();
        auto nombres = std::make_shared<QHash<QString, QString>>();
        campo->OnGetText = [nombrar, columna, nombres](const QVariant& valor,
                                                       const QString& texto) {
            if (valor.isNull())
                return texto;
            auto nombre = nombres->constFind(texto);
            if (nombre == nombres->constEnd())
                nombre = nombres->insert(texto, nombrar(columna, {{columna, valor}}).trimmed());
            return nombre->isEmpty() ? texto : texto + QStringLiteral(" - ") + *nombre;
        };
    }
    // A named column takes the room of the names in its first rows.
    const QList<host::TField*>& campos = CdsTmp->Fields();
    const int filas = std::min(CdsTmp->DisplayRowCount(), 50);
    host::RequestReplay juntos;
    grabarNombres(nombrar, filas, juntos);
    for (int columna = 0; columna < campos.size() && columna < DBGrid1->VisibleColumnCount();
         ++columna) {
        const host::TField* campo = campos.at(columna);
        int ancho = DBGrid1->ColumnWidth(columna);
        for (int fila = 0; fila < filas; ++fila) {
            const QString mostrado = CdsTmp->DisplayText(fila, campo);
            if (mostrado != campo->DisplayTextOf(CdsTmp->DisplayValue(fila, campo)))
                ancho = std::max(ancho, DBGrid1->fontMetrics().horizontalAdvance(mostrado) + 16);
        }
        DBGrid1->setColumnWidth(columna, ancho);
    }
}

// Records the reads of the names that the widths of the first `filas` rows ask for, in that
// order, and sends them as one batch, whose answers the widths' own reads then take.
void TCaptura::grabarNombres(const host::NombrarValor& nombrar, int filas,
                             host::RequestReplay& juntos) {
    const QList<host::TField*>& campos = CdsTmp->Fields();
    const host::SDCOMConnection* conexion = CdsTmp->RemoteServer();
    if (conexion && conexion->SendsBatchesTogether()) {
        try {
            for (int columna = 0;
                 columna < campos.size() && columna < DBGrid1->VisibleColumnCount(); ++columna) {
                const host::TField* campo = campos.at(columna);
                const QString nombre = campo->FieldName().toUpper();
                QSet<QString> pedidos;
                for (int fila = 0; fila < filas; ++fila) {
                    const QVariant valor = CdsTmp->DisplayValue(fila, campo);
                    const QString texto = campo->DisplayTextOf(valor);
                    if (valor.isNull() || pedidos.contains(texto))
                        continue;
                    pedidos.insert(texto);
                    nombrar(nombre, {{nombre, valor}});
                    juntos.keep();
                }
            }
        } catch (...) { // asked for one by one, where it fails as it would have
        }
    }
    juntos.send();
}

// The lookup only browses its result, so it has a record to accept unless it is empty; asking
// this, unlike counting, needs none of the records that have not been fetched yet.
void TCaptura::Datos1DataChange(QObject*, host::TField*) {
    BitBtnAceptar->setEnabled(!CdsTmp->IsEmpty());
}

// Going through the button keeps one place that sets mrCancel, the clicked handler bound in
// enlazarEventos.
void TCaptura::reject() {
    BitBtn2->click();
}

void TCaptura::showEvent(QShowEvent* event) {
    // Centres on the usable area of the current screen. With an area of 1920 by 1040 at the origin
    // and a form of 721 by 409, the centres are (959, 519) and (360, 204), so the form moves to
    // (599, 315).
    if (const QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
    host::TForm::showEvent(event);
}

namespace {

bool mueveFilas(const QKeyEvent& tecla) {
    switch (tecla.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool escribe(const QKeyEvent& tecla) {
    const bool conControl = tecla.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    return !conControl && (tecla.key() == Qt::Key_Backspace ||
                           (!tecla.text().isEmpty() && tecla.text().front().isPrint()));
}

} // namespace

bool TCaptura::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return host::TForm::eventFilter(watched, event);
    auto* tecla = static_cast<QKeyEvent*>(event);
    // The rows move under the search text, which keeps the keyboard.
    if (watched == edtBusqueda && mueveFilas(*tecla)) {
        QApplication::sendEvent(DBGrid1, tecla);
        return true;
    }
    // Typed in the list, the keys search in the search box: the list has no search of its own.
    if (watched == DBGrid1 && escribe(*tecla)) {
        edtBusqueda->setFocus(Qt::OtherFocusReason);
        QApplication::sendEvent(edtBusqueda, tecla);
        return true;
    }
    if (watched == edtBusqueda) {
        QChar caracter = tecla->key() == Qt::Key_Backspace ? QChar(8)
                         : tecla->text().isEmpty()         ? QChar(0)
                                                           : tecla->text().front();
        if (!caracter.isNull())
            host::guarded([&] { edtBusquedaKeyPress(edtBusqueda, caracter); });
    }
    return host::TForm::eventFilter(watched, event);
}
