/*
 * Shows how many applicants need each size of each garment, as a table and a stacked chart, and
 * keeps both in step with the list of the main window. Changes of the records or of the search
 * start a short timer, and when it runs out Actualizar counts again into resumen_ and titulo_. The
 * table, the chart, the exports and the printed report all draw on those members, so they agree
 * with each other. Selecting rows in the table only redraws the chart and counts nothing.
 */
#include "UResumenTallas.h"

#include "ResumenTallasArchivos.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QuendalDBgrid.h"
#include "host/widgets/data/RecordOrder.h"
#include "host/widgets/files/FileExport.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <map>

// Hears every change of the list's records; moving through them changes nothing counted.
class TFrmResumenTallas::Aviso final : public host::TDataLink {
public:
    explicit Aviso(TFrmResumenTallas& ventana) : ventana_(ventana) {}

protected:
    void ActiveChanged() override { ventana_.programar(); }
    void DataSetChanged() override { ventana_.programar(); }
    void DataSetScrolled(int) override {}
    void RecordChanged(host::TField*) override {}

private:
    TFrmResumenTallas& ventana_;
};

namespace {

// The rows the searched list shows: the search is the desktop's, and so are these rows (the grid
// has read every record to search them), so they are counted here. The record being inserted is
// left out.
QList<ConteoTalla> conteosDeLaBusqueda(const host::TQuendalDBgrid& grid) {
    host::TDataSet* datos = grid.DataSource()->DataSet();
    const host::TField* prenda = datos->FieldByName(QStringLiteral("COD_PREN"));
    const host::TField* talla = datos->FieldByName(QStringLiteral("COD_TALL"));
    // -1 matches no record, so outside an insert nothing is skipped.
    const int insertado = datos->State() == host::dsInsert ? datos->DisplayRow() : -1;
    // Keyed by garment code and size, so the counts come out sorted by garment and then by size
    // text.
    std::map<std::pair<double, QString>, int> cuentas;
    for (int fila = 0; fila < grid.ShownRowCount(); ++fila) {
        // The search hides and reorders rows, so a shown row has to be translated into its record
        // number before it is read.
        const int registro = grid.ShownRecord(fila);
        if (registro == insertado)
            continue;
        const QVariant codigo = datos->DisplayValue(registro, talla);
        // Null and blank sizes share the empty text, and trailing blanks make no size of their
        // own: for garment 5, the values "M ", "M" and null count as 2 of M and 1 without size.
        ++cuentas[{datos->DisplayValue(registro, prenda).toDouble(),
                   codigo.isNull() ? QString() : codigo.toString().trimmed()}];
    }
    QList<ConteoTalla> conteos;
    for (const auto& [clave, cantidad] : cuentas)
        conteos.append({clave.first, clave.second, cantidad});
    return conteos;
}

} // namespace

// Builds the controls, then connects the list's notices to the timer, and counts once at the end.
TFrmResumenTallas::TFrmResumenTallas(TFrmRlEmtal& ventana)
    : QDialog(&ventana), ventana_(ventana), pendiente_(new QTimer(this)),
      aviso_(std::make_unique<Aviso>(*this)) {
    setObjectName(QStringLiteral("frmResumenTallas"));
    setWindowTitle(QStringLiteral("Resumen de tallas"));
    // Replaces the dialog's flags with those of an ordinary window, which has its own frame and
    // buttons.
    setWindowFlags(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setWordWrap(true);
    QFont negrita = lblTitulo->font();
    negrita.setBold(true);
    lblTitulo->setFont(negrita);
    layout->addWidget(lblTitulo);

    auto* division = new QSplitter(Qt::Horizontal, this);
    Tabla = new QTableWidget(division);
    Tabla->setObjectName(QStringLiteral("Tabla"));
    Tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tabla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tabla->verticalHeader()->hide();
    // The empty chart is a placeholder that the first llenarGrafico replaces.
    Grafico = new QChartView(new QChart, division);
    Grafico->setObjectName(QStringLiteral("Grafico"));
    Grafico->setRenderHint(QPainter::Antialiasing);
    Grafico->setMinimumWidth(320);
    division->addWidget(Tabla);
    division->addWidget(Grafico);
    division->setStretchFactor(0, 1);
    division->setStretchFactor(1, 1);
    layout->addWidget(division, 1);

    auto* botones = new QDialogButtonBox(QDialogButtonBox::Close, this);
    btnExcel =
        botones->addButton(QStringLiteral("Exportar a &Excel..."), QDialogButtonBox::ActionRole);
    btnCsv = botones->addButton(QStringLiteral("Exportar a &CSV..."), QDialogButtonBox::ActionRole);
    btnImprimir = botones->addButton(QStringLiteral("&Imprimir..."), QDialogButtonBox::ActionRole);
    connect(btnExcel, &QPushButton::clicked, this,
            [this] { host::guarded([&] { ExportarXlsx(); }); });
    connect(btnCsv, &QPushButton::clicked, this, [this] { host::guarded([&] { ExportarCsv(); }); });
    connect(btnImprimir, &QPushButton::clicked, this,
            [this] { host::guarded([&] { Imprimir(); }); });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botones);
    // The figures do not depend on the selection, so only the chart is drawn again.
    connect(Tabla, &QTableWidget::itemSelectionChanged, this, [this] { llenarGrafico(); });

    // Changes come in bursts (a post reads the record again, a search fetches the records):
    // the summary counts once they are over.
    pendiente_->setSingleShot(true);
    pendiente_->setInterval(50);
    connect(pendiente_, &QTimer::timeout, this, [this] { host::guarded([&] { Actualizar(); }); });
    // Notices may arrive from here on, so the timer is set up before this line.
    aviso_->SetDataSource(ventana_.dtsFrm);
    // A search changes no record, so it is heard through the order of the shown rows. The same
    // rows in another order need no count: with a search that showed 12 rows at the last count, a
    // signal that still finds the same text and 12 rows is ignored, while 13 rows start the timer.
    connect(ventana_.DBGFrm->ShownOrder(), &host::TRecordOrder::Changed, this, [this] {
        const QString texto = ventana_.DBGFrm->SearchText();
        if (texto != busqueda_ ||
            (!texto.isEmpty() && ventana_.DBGFrm->ShownRowCount() != filasBuscadas_))
            programar();
    });
    resize(900, 420);
    // The first count runs directly and not through the timer, so the window opens with its
    // figures.
    Actualizar();
}

TFrmResumenTallas::~TFrmResumenTallas() = default;

void TFrmResumenTallas::programar() {
    // Starting a running timer begins its 50 ms again: changes that come 10 ms apart lead to one
    // count, 50 ms after the last of them.
    pendiente_->start();
}

// Counts again and refreshes everything shown. It can be called directly as well as by the timer.
void TFrmResumenTallas::Actualizar() {
    // This count covers the changes that were waiting, so a pending one is dropped.
    pendiente_->stop();
    host::SClientDataSet* lista = ventana_.DBQbe1->Dataset();
    const int empresa = host::Application()->Tag;
    // Text and row count are kept as they are at this count; the handler of the shown order
    // compares against them to decide whether another is needed.
    busqueda_ = ventana_.DBGFrm->SearchText();
    filasBuscadas_ = ventana_.DBGFrm->ShownRowCount();
    const ServidorResumen servidor{ventana_.DCOMCnction->Server(),
                                   ventana_.DCOMCnction->ServerName()};
    // Without an open list the summary is empty. Without a search the server counts with the
    // list's own command and parameters, so the records need not all be fetched. With a search the
    // rows shown are counted here.
    if (!lista || !lista->Active())
        resumen_ = {};
    else if (busqueda_.isEmpty())
        resumen_ = ArmarResumen(
            servidor, empresa,
            ConteosDelServidor(servidor, lista->CommandText(), lista->Params().ToServerParams()));
    else
        resumen_ = ArmarResumen(servidor, empresa, conteosDeLaBusqueda(*ventana_.DBGFrm));

    // The number alone stands for the company when its record is not open, is empty or has no name
    // field.
    QString empresaTexto = QString::number(empresa);
    if (const host::TField* nombre = ventana_.CdsGnEmpre->FindField(QStringLiteral("NOM_EMPR"));
        nombre && ventana_.CdsGnEmpre->Active() && !ventana_.CdsGnEmpre->IsEmpty())
        empresaTexto += QStringLiteral(" - ") + nombre->AsString().trimmed();
    const QString cuenta = busqueda_.isEmpty()
                               ? QStringLiteral("todos los registros de la lista")
                               : QStringLiteral("los registros de la búsqueda «%1»").arg(busqueda_);
    titulo_ = QStringLiteral("Resumen de tallas de la empresa %1: %2 (%3 postulantes)")
                  .arg(empresaTexto, cuenta)
                  .arg(resumen_.total);
    lblTitulo->setText(titulo_);
    setWindowTitle(QStringLiteral("Resumen de tallas - ") +
                   (busqueda_.isEmpty() ? QStringLiteral("todos los registros")
                                        : QStringLiteral("búsqueda «%1»").arg(busqueda_)));
    // Refilling the table drops its selection, so it goes before the chart, which then shows all
    // the garments again.
    llenarTabla();
    llenarGrafico();
}

QString TFrmResumenTallas::Titulo() const {
    return titulo_;
}

// Fills the table from the same texts that the CSV export writes.
void TFrmResumenTallas::llenarTabla() {
    const QList<QStringList> celdas = CeldasResumen(resumen_);
    const QStringList encabezado = celdas.value(0);
    Tabla->clear();
    Tabla->setColumnCount(int(encabezado.size()));
    Tabla->setHorizontalHeaderLabels(encabezado);
    // The header is not a row of the table: 4 garments give 6 rows of texts and 5 table rows, the
    // last one with the totals.
    Tabla->setRowCount(int(celdas.size()) - 1);
    QFont negrita = Tabla->font();
    negrita.setBold(true);
    for (int fila = 1; fila < celdas.size(); ++fila) {
        const bool totales = fila == celdas.size() - 1;
        for (int columna = 0; columna < encabezado.size(); ++columna) {
            // clear() deleted the earlier items, so each cell gets a new one, which the table owns
            // once it is set.
            auto* celda = new QTableWidgetItem(celdas.at(fila).value(columna));
            if (columna > 0)
                celda->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (totales || columna == encabezado.size() - 1)
                celda->setFont(negrita);
            // Text row 1 is table row 0, so table row i is garment i of resumen_; llenarGrafico
            // relies on this.
            Tabla->setItem(fila - 1, columna, celda);
        }
    }
    Tabla->resizeColumnsToContents();
}

// The garments of the rows selected, or all of them; the totals row is no garment.
void TFrmResumenTallas::llenarGrafico() {
    // The totals row comes after the last garment, so the comparison leaves it out. Selecting it
    // alone gives an empty list and so the chart of all garments.
    QList<int> filas;
    for (const QModelIndex& indice : Tabla->selectionModel()->selectedRows())
        if (indice.row() < resumen_.prendas.size())
            filas << indice.row();
    // The selection may come in the order of the clicks; the bars follow the order of the table.
    std::sort(filas.begin(), filas.end());
    if (filas.isEmpty())
        for (int fila = 0; fila < resumen_.prendas.size(); ++fila)
            filas << fila;

    // A chart of its own each time: one refilled in place keeps the layout of its earlier bars.
    auto* grafico = new QChart;
    auto* series = new QStackedBarSeries;
    QStringList prendas;
    for (int fila : std::as_const(filas))
        prendas << resumen_.prendas.at(fila).nombre;
    // The sizes are stacked, so the tallest bar is the largest total of a garment and not its
    // largest single count.
    int maximo = 0;
    for (int fila : std::as_const(filas))
        maximo = std::max(maximo, resumen_.prendas.at(fila).total);
    for (qsizetype talla = 0; talla < resumen_.tallas.size(); ++talla) {
        // One set per size with one value per garment, in the order of the names on the axis.
        auto* barras = new QBarSet(resumen_.tallas.at(talla));
        bool alguna = false;
        for (int fila : std::as_const(filas)) {
            // A size that the garment does not have is negative in the summary. It becomes 0, not
            // a gap, because each set needs a value for every garment or the later ones would move
            // to the wrong bar.
            const int cantidad = std::max(0, resumen_.prendas.at(fila).cantidades.at(talla));
            *barras << cantidad;
            alguna = alguna || cantidad > 0;
        }
        // Sizes without applicants stay out of the legend. A set that no series took has no owner,
        // so it is deleted here.
        if (alguna)
            series->append(barras);
        else
            delete barras;
    }
    // Series and axes have to be in the chart before attachAxis can join them.
    grafico->addSeries(series);
    auto* ejePrendas = new QBarCategoryAxis;
    ejePrendas->append(prendas);
    grafico->addAxis(ejePrendas, Qt::AlignBottom);
    series->attachAxis(ejePrendas);
    auto* ejeCantidad = new QValueAxis;
    ejeCantidad->setLabelFormat(QStringLiteral("%d"));
    ejeCantidad->setTitleText(QStringLiteral("Postulantes"));
    grafico->addAxis(ejeCantidad, Qt::AlignLeft);
    series->attachAxis(ejeCantidad);
    // Ticks at whole numbers of applicants, about eight of them.
    const int paso = std::max(1, (maximo + 7) / 8);
    // The top is the maximum rounded up to a whole step. For 50 applicants the step is 57 / 8 = 7
    // and the top 56, which gives 8 steps. With no applicants the step is 1 and the range 0 to 1,
    // so the axis never has zero length.
    ejeCantidad->setRange(0, std::max(paso, (maximo + paso - 1) / paso * paso));
    // Anchor and interval count only with dynamic ticks; fixed ticks would split the range by
    // their number.
    ejeCantidad->setTickType(QValueAxis::TicksDynamic);
    ejeCantidad->setTickAnchor(0);
    ejeCantidad->setTickInterval(paso);
    // Selecting every garment shows the same chart as selecting none, so it gets the same title.
    grafico->setTitle(filas.size() == resumen_.prendas.size()
                          ? QStringLiteral("Tallas por prenda")
                          : QStringLiteral("Tallas de las prendas seleccionadas"));
    grafico->legend()->setAlignment(Qt::AlignRight);
    // setChart gives the earlier chart back to the caller, so it is fetched first and deleted once
    // the view no longer uses it.
    QChart* anterior = Grafico->chart();
    Grafico->setChart(grafico);
    delete anterior;
}

namespace {

// Asks for the file, writes it whole or not at all, and says where it went.
void exportar(QWidget* ventana, const QString& titulo, const QString& filtro,
              const QString& extension, const std::function<void(const QString&)>& escribir) {
    const QString archivo = host::AskExportFile(
        ventana, titulo,
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("resumen de tallas.") + extension),
        filtro, extension);
    // An empty name, or a file that may not be replaced, ends the export without a message.
    if (archivo.isEmpty() || !host::MayReplaceFile(archivo))
        return;
    // The writer must use the path it is handed, not archivo. An exception from here skips the
    // message below.
    host::WriteComplete(archivo, escribir);
    host::MessageDlg(QStringLiteral("El resumen se exportó al archivo:\n%1")
                         .arg(QDir::toNativeSeparators(archivo)),
                     host::MsgType::Information, host::OK);
}

} // namespace

// Exports the last count under its own title, without counting again, so the file holds what the
// window shows.
void TFrmResumenTallas::ExportarXlsx() {
    exportar(this, QStringLiteral("Exportar el resumen a Excel"),
             QStringLiteral("Libro de Excel (*.xlsx)"), QStringLiteral("xlsx"),
             [this](const QString& parcial) { EscribirResumenXlsx(resumen_, titulo_, parcial); });
}

// Only the table goes into the file; the title has no place in the CSV.
void TFrmResumenTallas::ExportarCsv() {
    exportar(this, QStringLiteral("Exportar el resumen a CSV"),
             QStringLiteral("Valores separados por comas (*.csv)"), QStringLiteral("csv"),
             [this](const QString& parcial) { EscribirResumenCsv(resumen_, parcial); });
}

// The main window is passed along because the report takes the company record from it.
void TFrmResumenTallas::Imprimir() {
    ImprimirResumen(resumen_, titulo_, ventana_);
}
