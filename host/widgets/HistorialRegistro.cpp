/*
 * Shows the recorded changes of one record in a table and lets the user put back the values from
 * before a change. The key edits feed Buscar, which asks the server for the history, keeps the raw
 * rows in historia_ and writes their display texts to the table. CambioSeleccionado goes the other
 * way: it takes the selected table row as an index into historia_ and gathers the neighbouring
 * rows of the same change. The table and historia_ must therefore hold the same rows in the same
 * order. Restaurar passes that change to OnRestaurar and then searches again.
 */
#include "host/widgets/HistorialRegistro.h"

#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"
#include "host/core/data/Connection.h"
#include "host/core/data/HistoryProvider.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {
namespace {

// A code other than I, U and D comes back unchanged, so the table still shows what was recorded.
QString operacion(const QString& codigo) {
    if (codigo == QLatin1String("I"))
        return QStringLiteral("Adición");
    if (codigo == QLatin1String("U"))
        return QStringLiteral("Modificación");
    if (codigo == QLatin1String("D"))
        return QStringLiteral("Eliminación");
    return codigo;
}

// Null gets a visible mark while an empty, non-null text stays blank, so the two can be told apart
// in the table.
QString valor(const QVariant& value) {
    return value.isNull() ? QStringLiteral("(vacío)") : value.toString();
}

} // namespace

TfrmHistorialRegistro::TfrmHistorialRegistro(SDCOMConnection& conexion,
                                             const QStringList& camposLlave,
                                             const QVariantMap& llave,
                                             const QMap<QString, QString>& etiquetas,
                                             QWidget* parent, NombrarValor nombrar)
    : QDialog(parent), conexion_(conexion), etiquetas_(etiquetas), nombrar_(std::move(nombrar)) {
    setObjectName(QStringLiteral("frmHistorialRegistro"));
    setWindowTitle(QStringLiteral("Historial del registro"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const QString& campo : camposLlave) {
        auto* edit = new QLineEdit(llave.value(campo).toString(), this);
        edit->setObjectName(campo);
        // The label falls back to the field name when etiquetas has no entry under exactly that
        // spelling.
        form->addRow(etiquetas.value(campo, campo) + QLatin1Char(':'), edit);
        // Buscar and CambioSeleccionado read the key from these edits. As a QMap, Llave is walked
        // in name order, not in the order of camposLlave.
        Llave.insert(campo, edit);
    }
    layout->addLayout(form);

    Cambios = new QTableWidget(0, 6, this);
    Cambios->setObjectName(QStringLiteral("Cambios"));
    Cambios->setHorizontalHeaderLabels(
        {QStringLiteral("Fecha"), QStringLiteral("Usuario"), QStringLiteral("Operación"),
         QStringLiteral("Campo"), QStringLiteral("Valor anterior"), QStringLiteral("Valor nuevo")});
    Cambios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cambios->setSelectionBehavior(QAbstractItemView::SelectRows);
    Cambios->verticalHeader()->hide();
    Cambios->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Cambios);
    lblResultado = new QLabel(this);
    layout->addWidget(lblResultado);

    auto* botones = new QDialogButtonBox(QDialogButtonBox::Close, this);
    btnRestaurar =
        botones->addButton(QStringLiteral("&Restaurar este valor"), QDialogButtonBox::ActionRole);
    btnRestaurar->setObjectName(QStringLiteral("btnRestaurar"));
    btnRestaurar->setToolTip(QStringLiteral(
        "Vuelve a guardar los valores que el registro tenía antes del cambio seleccionado"));
    connect(btnRestaurar, &QPushButton::clicked, this, [this] { Restaurar(); });
    connect(Cambios, &QTableWidget::itemSelectionChanged, this, [this] { actualizarRestaurar(); });
    QPushButton* buscar =
        botones->addButton(QStringLiteral("&Buscar"), QDialogButtonBox::ActionRole);
    // As the default button it also answers Enter in the key edits.
    buscar->setDefault(true);
    connect(buscar, &QPushButton::clicked, this, [this] { Buscar(); });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botones);
    resize(720, 420);
    // OnRestaurar cannot be set yet while the constructor runs, so the button starts disabled; a
    // later selection or search evaluates it again.
    actualizarRestaurar();

    // A value that is null or turns into empty text counts as missing, and the window then waits
    // for the user to type it. An empty camposLlave counts as complete.
    const bool completa =
        std::all_of(camposLlave.begin(), camposLlave.end(),
                    [&](const QString& c) { return !llave.value(c).toString().isEmpty(); });
    if (completa)
        Buscar();
}

void TfrmHistorialRegistro::Buscar() {
    guarded([this] {
        appserver::Params params;
        for (auto it = Llave.begin(); it != Llave.end(); ++it)
            params.append({it.key(), it.value()->text().trimmed()});
        appserver::ResultSet historia;
        try {
            historia =
                conexion_.Server().open(conexion_.ServerName(), kHistoryProvider, {}, params);
        } catch (const appserver::Error& error) {
            // Thrown before historia_ and the table are touched, so a failed search leaves the
            // earlier rows on show.
            throw EDatabaseError(error.message());
        }
        // The key as typed: the record whose codes the names belong to.
        QVariantMap registro;
        for (auto it = Llave.begin(); it != Llave.end(); ++it)
            registro.insert(it.key().toUpper(), it.value()->text().trimmed());
        // Puts the changed value in the place of the record's own before asking for its name, so
        // the old and the new value are each named for themselves. The value 12 with the name
        // Norte is shown as "12 - Norte"; a null value or an empty name gives the plain value.
        const auto conNombre = [&](const QString& columna, const QVariant& value) {
            QString nombre;
            if (nombrar_ && !value.isNull()) {
                QVariantMap conValor = registro;
                conValor.insert(columna.toUpper(), value);
                nombre = nombrar_(columna.toUpper(), conValor).trimmed();
            }
            return nombre.isEmpty() ? valor(value) : valor(value) + QStringLiteral(" - ") + nombre;
        };
        // Replaced before the table is resized: dropping rows can change the selection, and the
        // handler of that signal reads historia_.
        historia_ = historia.rows;
        Cambios->setRowCount(int(historia.rows.size()));
        for (int fila = 0; fila < historia.rows.size(); ++fila) {
            const appserver::Row& cambio = historia.rows.at(fila);
            // The columns of a history row are time, user, operation, column name, value before
            // and value after, from 0 to 5. CambioSeleccionado relies on the same positions.
            const QString columna = cambio.value(3).toString();
            const QStringList textos{
                cambio.value(0).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                cambio.value(1).toString(),
                operacion(cambio.value(2).toString()),
                etiquetas_.value(columna, columna),
                conNombre(columna, cambio.value(4)),
                conNombre(columna, cambio.value(5))};
            for (int columnaTabla = 0; columnaTabla < textos.size(); ++columnaTabla)
                Cambios->setItem(fila, columnaTabla, new QTableWidgetItem(textos.at(columnaTabla)));
        }
        Cambios->resizeColumnsToContents();
        lblResultado->setText(
            historia.rows.isEmpty()
                ? QStringLiteral("No hay cambios registrados de este registro.")
                : QStringLiteral("%1 cambios, el más reciente primero.").arg(historia.rows.size()));
        // The selection can stay on a row while the change under it is now another, so the
        // selection signal alone is not enough.
        actualizarRestaurar();
    });
}

CambioHistorial TfrmHistorialRegistro::CambioSeleccionado() const {
    CambioHistorial cambio;
    const int fila = Cambios->currentRow();
    // A table can have a current row with nothing selected, hence the last test. The change then
    // returned has an empty operation, which restaurable() refuses.
    if (fila < 0 || fila >= historia_.size() || Cambios->selectedItems().isEmpty())
        return cambio;
    // Time, user and operation tell one change from the next; its rows are listed together.
    const auto mismoCambio = [&](int otra) {
        for (int columna = 0; columna < 3; ++columna)
            if (historia_.at(otra).value(columna) != historia_.at(fila).value(columna))
                return false;
        return true;
    };
    // Walks back to the first row of the change, since the user may have selected one in its
    // middle. If rows 4 to 6 belong to one update and row 6 is selected, primera ends at 4 and the
    // loop below collects 4, 5 and 6.
    int primera = fila;
    while (primera > 0 && mismoCambio(primera - 1))
        --primera;
    cambio.operacion = historia_.at(fila).value(2).toString();
    for (auto it = Llave.begin(); it != Llave.end(); ++it)
        cambio.llave.insert(it.key(), it.value()->text().trimmed());
    for (int otra = primera; otra < historia_.size() && mismoCambio(otra); ++otra) {
        const appserver::Row& columna = historia_.at(otra);
        cambio.anteriores.insert(columna.value(3).toString(), columna.value(4));
        cambio.nuevos.insert(columna.value(3).toString(), columna.value(5));
    }
    return cambio;
}

void TfrmHistorialRegistro::Restaurar() {
    guarded([this] {
        if (!OnRestaurar)
            return;
        OnRestaurar(CambioSeleccionado());
        // Reached when OnRestaurar returns normally; an exception from it skips the new search and
        // goes to guarded.
        Buscar();
    });
}

void TfrmHistorialRegistro::actualizarRestaurar() {
    btnRestaurar->setEnabled(OnRestaurar && CambioSeleccionado().restaurable());
}

} // namespace host
