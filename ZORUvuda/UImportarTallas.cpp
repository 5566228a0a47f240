/*
 * Previews the rows of a sheet of sizes and lets the user choose which columns hold the
 * identification, the garment and the size. Each choice runs Clasificar, which builds filas_ anew
 * and then refreshes the table, the summary line and the Importar button from it. The table's
 * model holds no rows of its own but reads filas_ by reference, so it has to be reset after every
 * change of that list. The dialog writes no data: Importar only accepts it, and the checked rows
 * can be read through Filas().
 */
#include "UImportarTallas.h"

#include "host/core/ErrorReport.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The rows as the preview lists them, without an item per cell: a file may hold many.
class TFrmImportarTallas::Modelo final : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy: the list has to be refilled in place, as Clasificar does.
    explicit Modelo(const QList<FilaImportada>& filas, QObject* parent)
        : QAbstractTableModel(parent), filas_(filas) {}

    // Called once the list has been refilled. The reset makes the view forget its rows and ask for
    // the new count and texts.
    void recargar() {
        beginResetModel();
        endResetModel();
    }
    // A valid parent is a cell, and cells of a table have no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(filas_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 6; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList titulos{QStringLiteral("Fila"),   QStringLiteral("Identificación"),
                                         QStringLiteral("Prenda"), QStringLiteral("Talla"),
                                         QStringLiteral("Estado"), QStringLiteral("Detalle")};
        return titulos.value(section);
    }
    // Expects an index within the current list, since at() needs a row that exists. The colour is
    // answered before the column is looked at, so a refused row is dark red in all its cells.
    QVariant data(const QModelIndex& index, int role) const override {
        const FilaImportada& fila = filas_.at(index.row());
        if (role == Qt::ForegroundRole && fila.estado == EstadoImportacion::Rechazada)
            return QColor(Qt::darkRed);
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return fila.numero;
        case 1:
            return fila.empleado;
        case 2:
            return fila.prenda;
        case 3:
            return fila.talla;
        case 4:
            return TextoEstado(fila.estado);
        default:
            // The last column explains the state: a change from M to L reads "De M a L", and the
            // other states show the reason stored in the row.
            if (fila.estado == EstadoImportacion::Cambio)
                return QStringLiteral("De %1 a %2").arg(fila.tallaAnterior, fila.talla);
            return fila.motivo;
        }
    }

private:
    const QList<FilaImportada>& filas_;
};

// hoja and datos are moved into the members, so the body must read hoja_ and datos_. The model can
// take filas_ here because that member is declared before it and already exists.
TFrmImportarTallas::TFrmImportarTallas(const QString& archivo, HojaTallas hoja, DatosEmpresa datos,
                                       QWidget* parent)
    : QDialog(parent), hoja_(std::move(hoja)), datos_(std::move(datos)),
      modelo_(new Modelo(filas_, this)) {
    setObjectName(QStringLiteral("frmImportarTallas"));
    setWindowTitle(QStringLiteral("Importar tallas"));
    auto* layout = new QVBoxLayout(this);
    lblArchivo = new QLabel(QStringLiteral("Archivo: %1 (empresa %2). Nada se guarda hasta que "
                                           "elija Importar.")
                                .arg(QDir::toNativeSeparators(archivo))
                                .arg(datos_.empresa),
                            this);
    lblArchivo->setWordWrap(true);
    layout->addWidget(lblArchivo);

    // Only a proposal made from the column titles; the user can choose others in the lists below.
    const ColumnasImportacion porNombre = ColumnasPorNombre(hoja_.encabezado);
    auto* columnas = new QFormLayout;
    // The first entry, "(ninguna)", carries -1, so a column sits one place further down in the
    // list: column 2 is entry 3, and -1 selects entry 0.
    const auto selector = [&](const char* nombre, const QString& etiqueta, int elegida) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(nombre));
        combo->addItem(QStringLiteral("(ninguna)"), -1);
        for (qsizetype i = 0; i < hoja_.encabezado.size(); ++i)
            combo->addItem(hoja_.encabezado.at(i), int(i));
        combo->setCurrentIndex(elegida + 1);
        columnas->addRow(etiqueta, combo);
        // activated comes only from the user's choice, not from setCurrentIndex. Otherwise
        // Clasificar would run here before the other lists and the table exist.
        connect(combo, &QComboBox::activated, this,
                [this] { host::guarded([&] { Clasificar(); }); });
        return combo;
    };
    cmbEmpleado = selector("cmbEmpleado", QStringLiteral("Columna de la &identificación:"),
                           porNombre.empleado);
    cmbPrenda = selector("cmbPrenda", QStringLiteral("Columna de la &prenda:"), porNombre.prenda);
    cmbTalla = selector("cmbTalla", QStringLiteral("Columna de la &talla:"), porNombre.talla);
    layout->addLayout(columnas);

    Vista = new QTableView(this);
    Vista->setObjectName(QStringLiteral("Vista"));
    Vista->setModel(modelo_);
    Vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    Vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Vista->verticalHeader()->hide();
    // One height for all rows, taken from the font, avoids measuring the contents of a long file.
    Vista->verticalHeader()->setDefaultSectionSize(Vista->fontMetrics().height() + 6);
    Vista->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Vista, 1);
    lblResumen = new QLabel(this);
    lblResumen->setObjectName(QStringLiteral("lblResumen"));
    layout->addWidget(lblResumen);

    auto* botones = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    btnImportar = botones->addButton(QStringLiteral("&Importar"), QDialogButtonBox::AcceptRole);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botones);
    resize(860, 520);
    // Has to come last: it reads the three lists and writes to the table, the label and the
    // button.
    Clasificar();
}

TFrmImportarTallas::~TFrmImportarTallas() = default;

// While a column is still missing the list stays empty, so the button is off and the label asks
// for the columns instead of showing counts.
void TFrmImportarTallas::Clasificar() {
    const ColumnasImportacion columnas{cmbEmpleado->currentData().toInt(),
                                       cmbPrenda->currentData().toInt(),
                                       cmbTalla->currentData().toInt()};
    filas_.clear();
    if (columnas.completas())
        filas_ = ClasificarFilas(hoja_, columnas, datos_);
    // The reset goes before the resize, which measures the texts of the new rows.
    modelo_->recargar();
    Vista->resizeColumnToContents(0);
    Vista->setColumnWidth(1, 110);
    const QList<int> cuentas = Cuentas();
    // Positions 0 and 1 are the new and the changed rows. A file with 5 unchanged and 2 refused
    // rows leaves nothing to write, and the button stays off.
    btnImportar->setEnabled(cuentas.at(0) + cuentas.at(1) > 0);
    lblResumen->setText(
        !columnas.completas()
            ? QStringLiteral("Elija las columnas de la identificación, la prenda y la talla.")
            : QStringLiteral("%1 filas: %2 nuevas, %3 cambios, %4 sin cambio, %5 rechazadas.")
                  .arg(filas_.size())
                  .arg(cuentas.at(0))
                  .arg(cuentas.at(1))
                  .arg(cuentas.at(2))
                  .arg(cuentas.at(3)));
}

// The state's number is used as the position, so EstadoImportacion must run from 0 to 3 in the
// order new, change, unchanged, refused. A further state needs a longer list here.
QList<int> TFrmImportarTallas::Cuentas() const {
    QList<int> cuentas(4, 0);
    for (const FilaImportada& fila : filas_)
        ++cuentas[int(fila.estado)];
    return cuentas;
}
