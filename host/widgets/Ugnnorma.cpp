/*
 * Runs a master window over one dataset: a list and a detail view of the same records, with a
 * company selector, search, history and a status line. The constructor wires the parts to dtsFrm;
 * FormCreate later applies the settings, connects, loads the companies and opens the data. The
 * company in use lives in Application()->Tag, from which the selector and the fixed condition of
 * DBQbe1 are set. Changing company and closing both pass through guardarCambios first. Signals
 * from the data source and from the shown order lead to actualizarEstado, which rewrites the
 * status line.
 */
#include "host/widgets/Ugnnorma.h"

#include "ui_Ugnnorma.h"

#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/core/data/PendingChanges.h"
#include "host/widgets/ConflictoRegistro.h"
#include "host/widgets/HistorialRegistro.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/DBEdit.h"
#include "host/widgets/data/DBRadioGroup.h"
#include "host/widgets/data/Glyphs.h"
#include "host/widgets/data/GridExport.h"
#include "host/widgets/data/QNavegador.h"
#include "host/widgets/data/QNotas.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QuendalDBgrid.h"
#include "host/widgets/data/RecordOrder.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QShortcut>

namespace host {

namespace {

// There is no default case, so a compiler can warn when a new state is not handled; such a value
// would get the text of the inactive state.
QString textoEstado(TDataSetState state) {
    switch (state) {
    case dsBrowse:
        return QStringLiteral("Consultando");
    case dsEdit:
        return QStringLiteral("Modificando");
    case dsInsert:
        return QStringLiteral("Adicionando");
    case dsCalcFields:
        return QStringLiteral("Calculando");
    case dsInactive:
        break;
    }
    return QStringLiteral("Inactivo");
}

} // namespace

TfrmFormaMaestro::TfrmFormaMaestro(QObject* owner)
    : TForm(owner), ui_(std::make_unique<Ui::TfrmFormaMaestro>()) {
    // Must come first: the members below are copies of the pointers setupUi creates.
    ui_->setupUi(this);
    // Replaces the dialog flags a QDialog starts with, so the form behaves as an ordinary window.
    setWindowFlags(Qt::Window);
    PnlFrmPrncpal = ui_->PnlFrmPrncpal;
    Panel2 = ui_->Panel2;
    PnlGrdFrm = ui_->PnlGrdFrm;
    DBGFrm = ui_->DBGFrm;
    ScBFrm = ui_->ScBFrm;
    ScBFrmContenido = ui_->ScBFrmContenido;
    pnlAuditor = ui_->pnlAuditor;
    DBEdtAuditUsuario = ui_->DBEdtAuditUsuario;
    DBEdtAuditHora = ui_->DBEdtAuditHora;
    dbrgAuditor = ui_->dbrgAuditor;
    PnlStatus = ui_->PnlStatus;
    lblEstado = ui_->lblEstado;
    lblRegistro = ui_->lblRegistro;
    lblBusqueda = ui_->lblBusqueda;
    GridPanel1 = ui_->GridPanel1;
    PnlQuendal = ui_->PnlQuendal;
    ImgQuendal = ui_->ImgQuendal;
    cmbEmpresa = ui_->cmbEmpresa;
    PnlMenu = ui_->PnlMenu;
    QNvgdrFrm = ui_->QNvgdrFrm;
    DBQbe1 = ui_->DBQbe1;
    spbGridDetalle = ui_->spbGridDetalle;
    spbReporte = ui_->spbReporte;
    spbPreview = ui_->spbPreview;
    NotasQuendal = ui_->NotasQuendal;
    MMnFrm = ui_->MMnFrm;
    Archivo1 = ui_->Archivo1;
    Imprimir3 = ui_->Imprimir3;
    PrepararPgina1 = ui_->PrepararPgina1;
    Imprimir1 = ui_->Imprimir1;
    ImgQuendal->setPixmap(glyphs::logo());
    // The company selector takes the room its names need and no more; the logo stays at the
    // right edge.
    cmbEmpresa->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Scales the logo to the label's minimum height, keeping its proportions: a logo of 300 by 100
    // at height 40 asks for 120, or the label's maximum width if that is less. The test for an
    // empty size also keeps a zero height out of the division.
    if (const QSize logo = glyphs::logo().size(); !logo.isEmpty())
        ImgQuendal->setMinimumWidth(
            std::min(ImgQuendal->maximumWidth(),
                     logo.width() * ImgQuendal->minimumHeight() / logo.height()));
    ui_->lytQuendal->insertStretch(0, 1);
    // The search box sits in the menu bar's free corner: the tool bar below has no room left.
    edtBuscar = new QLineEdit(MMnFrm);
    edtBuscar->setObjectName(QStringLiteral("edtBuscar"));
    edtBuscar->setPlaceholderText(QStringLiteral("Buscar (Ctrl+F)"));
    edtBuscar->setToolTip(
        QStringLiteral("Muestra solo los registros que contienen el texto en alguna columna"));
    edtBuscar->setClearButtonEnabled(true);
    MMnFrm->setCornerWidget(edtBuscar, Qt::TopRightCorner);

    // The data source, connection and datasets are owned by the form. They are just set up here;
    // the connection is opened in FormCreate.
    dtsFrm = new TDataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
    DCOMCnction = new SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    CdsGnEmpre = new SClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->SetProviderName(QStringLiteral("DtsPGnEmpre"));
    CdsGnEmpre->SetRemoteServer(DCOMCnction);
    CdsGeneral = new SClientDataSet(this);
    CdsGeneral->setObjectName(QStringLiteral("CdsGeneral"));
    CdsGeneral->SetProviderName(QStringLiteral("DtsPGeneral"));
    CdsGeneral->SetRemoteServer(DCOMCnction);

    DBGFrm->SetDataSource(dtsFrm);
    QNvgdrFrm->SetDataSource(dtsFrm);
    QNvgdrFrm->SetRecordOrder(DBGFrm->ShownOrder());
    QNvgdrFrm->DescribirRegistro = [this] { return DescripcionRegistro(); };
    NotasQuendal->SetConexion(DCOMCnction);
    DBEdtAuditUsuario->SetDataSource(dtsFrm);
    DBEdtAuditUsuario->SetDataField(QStringLiteral("ACT_USUA"));
    DBEdtAuditHora->SetDataSource(dtsFrm);
    DBEdtAuditHora->SetDataField(QStringLiteral("ACT_HORA"));
    dbrgAuditor->SetColumns(2);
    // Items and values are listed in the same order: A for Adición, M for Modificación. These
    // codes are not the I, U and D of the history.
    dbrgAuditor->SetItems({QStringLiteral("Adición"), QStringLiteral("Modificación")});
    dbrgAuditor->SetValues({QStringLiteral("A"), QStringLiteral("M")});
    dbrgAuditor->SetReadOnly(true);
    dbrgAuditor->SetDataSource(dtsFrm);
    dbrgAuditor->SetDataField(QStringLiteral("ACT_ESTA"));

    // Runs from AfterConstruction, not from here, which leaves the creator time to set the dynamic
    // properties that AplicarAjustes reads.
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    DBGFrm->OnKeyPress = [this](QObject* sender, QChar& key) { DBGFrmKeyPress(sender, key); };
    DBGFrm->OnDblClick = [this](QObject*) { MostrarDetalle(true); };
    connect(spbGridDetalle, &QToolButton::toggled, this,
            [this](bool detalle) { guarded([&] { MostrarDetalle(detalle); }); });
    connect(ui_->actVistaDetalle, &QAction::triggered, this,
            [this] { guarded([&] { MostrarDetalle(!DetalleVisible()); }); });
    // EnfocarVista stands outside the guarded call, so the keyboard returns to the view even after
    // a reported error.
    connect(ui_->actHistorial, &QAction::triggered, this, [this] {
        guarded([&] { MostrarHistorial(); });
        EnfocarVista();
    });
    connect(ui_->actExportarCsv, &QAction::triggered, this,
            [this] { guarded([&] { ExportGrid(*DBGFrm, GridExportFormat::Csv, this); }); });
    connect(ui_->actExportarXlsx, &QAction::triggered, this,
            [this] { guarded([&] { ExportGrid(*DBGFrm, GridExportFormat::Xlsx, this); }); });
    connect(ui_->actOrdenar, &QAction::triggered, this,
            [this] { guarded([&] { DBGFrm->CycleSort(DBGFrm->SelectedIndex()); }); });
    connect(ui_->actBuscar, &QAction::triggered, this, [this] {
        edtBuscar->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, the next key typed starts a new search.
        edtBuscar->selectAll();
    });
    connect(edtBuscar, &QLineEdit::textChanged, this,
            [this](const QString& texto) { guarded([&] { buscar(texto); }); });
    connect(edtBuscar, &QLineEdit::returnPressed, DBGFrm, [this] { DBGFrm->setFocus(); });
    edtBuscar->installEventFilter(this);
    // The activated signal comes from the user's choice and not from SetItemIndex, so
    // seleccionarEmpresa can move the selector without starting another change of company.
    connect(cmbEmpresa, &QComboBox::activated, this,
            [this] { guarded([&] { cmbEmpresaChange(cmbEmpresa); }); });
    auto* consulta = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(consulta, &QShortcut::activated, this, [this] { guarded([&] { DBQbe1->Click(); }); });
    dtsFrm->OnDataChange = [this](TDataSource*, TField*) { actualizarEstado(); };
    dtsFrm->OnStateChange = [this](TDataSource*) { actualizarEstado(); };
    // Records read as the list scrolls or before it is sorted or searched count in the status
    // panel.
    connect(DBGFrm->ShownOrder(), &TRecordOrder::Changed, this,
            [this] { guarded([&] { actualizarEstado(); }); });
    actualizarEstado();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
TfrmFormaMaestro::~TfrmFormaMaestro() = default;

void TfrmFormaMaestro::FormCreate(QObject*) {
    // The settings come before the opening because they can alter the columns and parts it works
    // with. One that cannot be applied throws before the connection is opened.
    AplicarAjustes();
    // Conflicts are resolved by the key fields, so a form without LlaveHistorial gets no such
    // handling.
    if (SClientDataSet* datos = DBQbe1->Dataset(); datos && !LlaveHistorial.isEmpty())
        ResolverConflictos(*datos, LlaveHistorial, this, nombrador());
    DCOMCnction->Open();
    // The company list, the bound dataset's opening and the window's own calls travel together.
    DCOMCnction->Prefetch(openingRequests());
    // Ends the prefetch on leaving the method, also when a step below throws, as cmbEmpresaChange
    // does through Abort.
    const auto sent = qScopeGuard([this] { DCOMCnction->EndPrefetch(); });
    cargarEmpresas();
    // Goes through the same path as a choice by the user; cargarEmpresas has just selected the
    // company in use, so that is the one opened.
    cmbEmpresaChange(cmbEmpresa);
}

// What the opening sends: the companies' read, the bound dataset's read for the current company
// (composed as the query by example composes it, after BeforeOpen, which Open runs again) and
// OpeningCalls.
std::vector<appserver::BatchRequest> TfrmFormaMaestro::openingRequests() {
    std::vector<appserver::BatchRequest> requests{CdsGnEmpre->OpeningRequest()};
    // The batch travels over DCOMCnction, so a dataset that uses another connection is left out
    // and opens by itself.
    if (SClientDataSet* datos = DBQbe1->Dataset(); datos && datos->RemoteServer() == DCOMCnction) {
        // The company condition must be in place before Preparar composes the query. abrirDatos
        // sets it the same way later, so both compose the same read.
        fijarEmpresa();
        DBQbe1->Preparar(QString());
        if (datos->BeforeOpen)
            datos->BeforeOpen(datos);
        requests.emplace_back(datos->OpeningRequest());
    }
    for (appserver::CallRequest& call : OpeningCalls())
        requests.emplace_back(std::move(call));
    return requests;
}

// Settings arrive as dynamic properties named part.property. For "spbReporte.visible" the part is
// found by its object name and the value goes to its visible property; "DBGFrm.Columns" is no real
// property and goes to AsignarColumnas.
void TfrmFormaMaestro::AplicarAjustes() {
    for (const QByteArray& name : dynamicPropertyNames()) {
        const qsizetype dot = name.indexOf('.');
        // A name with no dot, or with a dot in front, is not a setting and is left alone.
        if (dot <= 0)
            continue;
        const QString partName = QString::fromLatin1(name.left(dot));
        const QByteArray setting = name.mid(dot + 1);
        const QVariant value = property(name.constData());
        if (partName == QLatin1String("DBGFrm") && setting == "Columns") {
            AsignarColumnas(value.toStringList());
            continue;
        }
        QObject* part = findChild<QObject*>(partName);
        // Qt's setProperty would add an undeclared name as a new dynamic property, so the name is
        // checked first. A value the property cannot take makes setProperty return false and ends
        // in the same exception.
        if (!part || part->metaObject()->indexOfProperty(setting.constData()) < 0 ||
            !part->setProperty(setting.constData(), value))
            throw Exception(QStringLiteral("La forma %1 no tiene el ajuste %2")
                                .arg(objectName(), QString::fromLatin1(name)));
    }
}

// An entry holds the field name, the width and, in fourth place, the colour, separated by
// semicolons; ReadOnly counts wherever it stands. "COD_EMPR;80;ReadOnly;255" gives a read-only red
// column 80 wide. Later parts may be missing, and an empty width keeps the one AddColumn gave.
void TfrmFormaMaestro::AsignarColumnas(const QStringList& columnas) {
    DBGFrm->ClearColumns();
    for (const QString& columna : columnas) {
        const QStringList partes = columna.split(u';');
        TColumn& column = DBGFrm->AddColumn(partes.value(0));
        if (partes.size() > 1 && !partes.at(1).isEmpty())
            column.Width = partes.at(1).toInt();
        column.ReadOnly = partes.contains(QLatin1String("ReadOnly"));
        if (partes.size() > 3) {
            // A colour as the form description stores it: blue, green, red from high to low.
            const uint bgr = partes.at(3).toUInt();
            // For example 16711680 is 0xFF0000: red and green come out as 0 and blue as 255.
            column.Color = QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
        }
    }
    DBGFrm->LayoutColumns();
}

void TfrmFormaMaestro::cargarEmpresas() {
    // Closed first so that Open reads the list again when it was already open.
    CdsGnEmpre->Close();
    CdsGnEmpre->Open();
    cmbEmpresa->ClearItems();
    // ClearItems empties the shown entries alone. Both lists must start empty to stay matched by
    // position.
    cmbEmpresa->Codigos.clear();
    TField* codigo = CdsGnEmpre->FieldByName(QStringLiteral("COD_EMPR"));
    TField* nombre = CdsGnEmpre->FieldByName(QStringLiteral("NOM_EMPR"));
    // Keeps bound controls from following the cursor through the loop.
    CdsGnEmpre->DisableControls();
    for (CdsGnEmpre->First(); !CdsGnEmpre->Eof(); CdsGnEmpre->Next()) {
        cmbEmpresa->Codigos.append(codigo->AsString());
        cmbEmpresa->AddItem(codigo->AsString() + QStringLiteral(" - ") + nombre->AsString());
    }
    CdsGnEmpre->EnableControls();
    // Qt selects the first entry added to an empty box, so the company in use has to be selected
    // afterwards.
    seleccionarEmpresa(Application()->Tag);
}

void TfrmFormaMaestro::seleccionarEmpresa(int empresa) {
    // A company that is not in the list gives -1, which leaves the box without a selection.
    cmbEmpresa->SetItemIndex(int(cmbEmpresa->Codigos.indexOf(QString::number(empresa))));
    CdsGnEmpre->Locate(QStringLiteral("COD_EMPR"), QVariant(empresa));
}

void TfrmFormaMaestro::cmbEmpresaChange(QObject*) {
    // Read before the selector is put back, because that step overwrites the choice. With company
    // 1 in use and 3 picked, the box returns to 1 while the user is asked, and moves to 3 together
    // with Tag and gStCodiEmpr once the changes are settled.
    const QString elegida = cmbEmpresa->CodigoSeleccionado();
    // The selector shows the company in use until the pending changes are dealt with.
    seleccionarEmpresa(Application()->Tag);
    // Abort leaves before Tag is written, so the selector and the data stay with the former
    // company.
    if (!guardarCambios())
        Abort();
    // An empty code means that nothing is selected, as when the company in use is not in the list;
    // the form then stays with that company.
    const int empresa = elegida.isEmpty() ? Application()->Tag : elegida.toInt();
    Application()->Tag = empresa;
    gStCodiEmpr = QString::number(empresa);
    seleccionarEmpresa(empresa);
    abrirDatos();
}

void TfrmFormaMaestro::abrirDatos() {
    SClientDataSet* datos = DBQbe1->Dataset();
    if (!datos)
        return;
    // Set anew before the query because Tag may have changed since the last one.
    fijarEmpresa();
    DBQbe1->Qquery(QString());
}

void TfrmFormaMaestro::fijarEmpresa() {
    // The company is bound as a 16-bit integer, so Tag must lie between -32768 and 32767.
    DBQbe1->SetCondicionFija(
        QStringLiteral("COD_EMPR = :EMPRESA_ACTUAL"),
        {{QStringLiteral("EMPRESA_ACTUAL"), QVariant::fromValue(qint16(Application()->Tag))}});
}

// True when there is no dataset or its pending changes are settled; on false the caller must give
// up what it was about to do.
bool TfrmFormaMaestro::guardarCambios() {
    TDataSet* datos = dtsFrm->DataSet();
    return !datos || SavePendingChanges(*datos);
}

void TfrmFormaMaestro::closeEvent(QCloseEvent* event) {
    // Starts as false so that an error while saving, which guarded reports, keeps the window open
    // just as a refusal does.
    bool cerrar = false;
    guarded([&] { cerrar = guardarCambios(); });
    if (!cerrar) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

// Here high is the last index, not a count: 2 takes three modules and -1 takes none. A value past
// the end of the list stops at its last module.
void TfrmFormaMaestro::VwAsignarRptPreview(const QList<QObject*>& modulos, int high) {
    modulosReporte_.clear();
    for (int i = 0; i <= high && i < modulos.size(); ++i)
        modulosReporte_.append(modulos.at(i));
}

void TfrmFormaMaestro::DBGFrmKeyPress(QObject*, QChar& key) {
    if (key == QChar(13)) {
        MostrarDetalle(true);
        // The key is passed by reference; clearing it leaves the caller no Enter to act on.
        key = QChar(0);
    }
}

void TfrmFormaMaestro::MostrarDetalle(bool detalle) {
    DBGFrm->setVisible(!detalle);
    ScBFrm->setVisible(detalle);
    {
        // With its signals blocked the button can follow a change made from the menu, the list or
        // the search without calling this method again through toggled.
        const QSignalBlocker bloqueo(spbGridDetalle);
        spbGridDetalle->setChecked(detalle);
    }
    EnfocarVista();
}

void TfrmFormaMaestro::EnfocarVista() {
    if (!DetalleVisible()) {
        DBGFrm->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The first control of the detail view that takes the keyboard.
    for (QWidget* w = ScBFrmContenido->nextInFocusChain(); w && w != ScBFrmContenido;
         w = w->nextInFocusChain()) {
        if (ScBFrmContenido->isAncestorOf(w) && w->isVisibleTo(ScBFrmContenido) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TfrmFormaMaestro::event(QEvent* event) {
    // The base class goes first, so the test below sees the focus it has left.
    const bool handled = TForm::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        const QWidget* focus = focusWidget();
        // A usable control keeps the focus when the user comes back to the window. The focus moves
        // to the current view when it is missing, on the menu bar, or on a control that is hidden,
        // disabled or out of reach of Tab.
        if (!focus || focus == MMnFrm || !focus->isVisibleTo(this) || !focus->isEnabled() ||
            !(focus->focusPolicy() & Qt::TabFocus))
            EnfocarVista();
    }
    return handled;
}

// An empty name means there is none: the history then shows the plain value, and
// DescripcionRegistro leaves the field out.
QString TfrmFormaMaestro::NombreValor(const QString&, const QVariantMap&) {
    return {};
}

NombrarValor TfrmFormaMaestro::nombrador() {
    // The function keeps a pointer to the form and must not be called after the form is gone.
    return [this](const QString& columna, const QVariantMap& registro) {
        return NombreValor(columna, registro);
    };
}

QString TfrmFormaMaestro::DescripcionRegistro() {
    const TDataSet* datos = dtsFrm->DataSet();
    if (!datos || !datos->Active() || datos->IsEmpty())
        return {};
    QVariantMap registro;
    // Fields of other kinds are left out of the record handed to NombreValor, and the names go in
    // upper case, as the history window also passes them.
    for (const TField* campo : datos->Fields())
        if (campo->FieldKind() == fkData)
            registro.insert(campo->FieldName().toUpper(), campo->AsVariant());
    QStringList lineas;
    for (const QString& llave : std::as_const(LlaveHistorial)) {
        const TField* campo = datos->FindField(llave);
        if (!campo || campo->IsNull())
            continue;
        // A key field without a name adds no line, so the description can be empty. A field
        // labelled Bodega with value 4 and name Centro gives "Bodega: 4 - Centro".
        if (const QString nombre = NombreValor(llave.toUpper(), registro).trimmed();
            !nombre.isEmpty())
            lineas << campo->DisplayLabel() + QStringLiteral(": ") + campo->AsString() +
                          QStringLiteral(" - ") + nombre;
    }
    return lineas.join(u'\n');
}

void TfrmFormaMaestro::MostrarHistorial() {
    if (LlaveHistorial.isEmpty())
        throw Exception(QStringLiteral("Esta ventana no lleva historial de sus registros."));
    TDataSet* datos = dtsFrm->DataSet();
    // Stays empty when no record is at hand; the window then opens with blank edits for a key to
    // be typed.
    QVariantMap llave;
    QMap<QString, QString> etiquetas;
    if (datos && datos->Active()) {
        // Stored in upper case, the form in which the history names its columns.
        for (const TField* campo : datos->Fields())
            etiquetas.insert(campo->FieldName().toUpper(), campo->DisplayLabel());
        if (!datos->IsEmpty())
            for (const QString& nombre : std::as_const(LlaveHistorial))
                if (const TField* campo = datos->FindField(nombre))
                    llave.insert(nombre, campo->AsString());
    }
    TfrmHistorialRegistro historial(*DCOMCnction, LlaveHistorial, llave, etiquetas, this,
                                    nombrador());
    // Without a dataset there is nowhere to post, so the callback is left unset and the restore
    // button stays disabled.
    if (datos)
        historial.OnRestaurar = [this, datos](const CambioHistorial& cambio) {
            restaurar(*datos, cambio);
        };
    // The dialog lives on the stack and its callbacks refer to this form, so the call has to last
    // until the dialog is closed.
    dialogSink().execModal(historial);
}

// Only the current company's records are in the list: another company's change is restored
// from that company.
void TfrmFormaMaestro::restaurar(TDataSet& datos, const CambioHistorial& cambio) {
    const QString empresa = cambio.llave.value(QStringLiteral("COD_EMPR")).toString();
    // With company 1 in use, a change whose key says 2 is refused here, before the dataset is
    // touched. A key without COD_EMPR passes.
    if (!empresa.isEmpty() && empresa != QString::number(Application()->Tag))
        throw Exception(QStringLiteral("El cambio es de la empresa %1; elija esa empresa para "
                                       "restaurarlo.")
                            .arg(empresa));
    RestaurarCambio(
        datos, LlaveHistorial,
        {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA")},
        cambio);
}

bool TfrmFormaMaestro::DetalleVisible() const {
    // Looks at the view's own flag; isVisible would also be false whenever the window itself is
    // not on screen.
    return !ScBFrm->isHidden();
}

// Esc in the search box clears it and returns to the list.
bool TfrmFormaMaestro::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtBuscar && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Emits textChanged when there was text, and so runs buscar with an empty one.
        edtBuscar->clear();
        DBGFrm->setFocus();
        // Keeps the key from travelling on to the window, where a dialog takes Esc as cancel.
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TfrmFormaMaestro::buscar(const QString& texto) {
    if (!texto.isEmpty() && DetalleVisible()) {
        // The list shows what is found while the keys typed stay in the box.
        const bool escribiendo = edtBuscar->hasFocus();
        // Switching views gives the focus to the list, so whether the box had it must be noted
        // beforehand; otherwise the next letters would go to the grid.
        MostrarDetalle(false);
        if (escribiendo)
            edtBuscar->setFocus();
    }
    try {
        DBGFrm->Search(texto);
    } catch (const EAbort&) {
        // A cancelled search leaves the list as it was, and the box with the text it searches.
        const QSignalBlocker bloqueo(edtBuscar);
        // Without the blocker this would emit textChanged and start another search.
        edtBuscar->setText(DBGFrm->SearchText());
        // Passed on to the guarded call that started the search; the status line needs no update
        // because the list has not changed.
        throw;
    }
    actualizarEstado();
}

void TfrmFormaMaestro::actualizarEstado() {
    TDataSet* datos = dtsFrm->DataSet();
    const TDataSetState state = dtsFrm->State();
    lblEstado->setText(textoEstado(state));
    if (!datos || state == dsInactive) {
        lblRegistro->clear();
        lblBusqueda->clear();
        return;
    }
    if (DBGFrm->SearchText().isEmpty())
        lblBusqueda->clear();
    else
        lblBusqueda->setText(
            QStringLiteral("%1 de %2").arg(DBGFrm->ShownRowCount()).arg(datos->DisplayRowCount()));
    // Until every record has come the count is of those read: counting them all would fetch them.
    const bool todos = datos->AllRecordsFetched();
    // The row being inserted is among the displayed ones but is not a record yet. With 50 records
    // read and a new one open, 51 less 1 gives "más de 50".
    const int total =
        todos ? datos->RecordCount() : datos->DisplayRowCount() - (state == dsInsert ? 1 : 0);
    const auto cuenta = [todos](int registros) {
        return todos ? QString::number(registros) : QStringLiteral("más de %1").arg(registros);
    };
    // Sorted or searched, the place and the count are those of the rows shown, through which
    // the navigator moves.
    const TRecordOrder* orden = DBGFrm->ShownOrder();
    // The order of the tests matters. An insert comes first, since it has no place in the list
    // even when that is empty. Next comes the case of no rows, then the place within a sorted or
    // searched list; when that order has no position for the record, the dataset's own record
    // number is used.
    if (state == dsInsert)
        lblRegistro->setText(QStringLiteral("Registro nuevo (%1 registros)").arg(cuenta(total)));
    else if (total == 0 || (orden->Active() && orden->Count() == 0)) // none, or none shown
        lblRegistro->setText(QStringLiteral("Sin registros"));
    else if (orden->Active() && orden->Position() >= 0)
        lblRegistro->setText(QStringLiteral("Registro %1 de %2")
                                 .arg(orden->Position() + 1)
                                 .arg(cuenta(orden->Count())));
    else
        lblRegistro->setText(
            QStringLiteral("Registro %1 de %2").arg(datos->RecNo()).arg(cuenta(total)));
}

void TfrmFormaMaestro::CambiarAltura(int height) {
    resize(width(), height);
}

void TfrmFormaMaestro::CambiarTamano(int width, int height) {
    resize(width, height);
}

} // namespace host
