/*
 * Turns a post refused because of a conflict into a question to the user. ResolverConflictos()
 * installs the dataset's error handler; on an EConflictError, resolver() reads the conflict, runs
 * the dialog and acts on its result. The dialog builds all its content in the constructor and only
 * reports a choice, so every change to the dataset happens in resolver().
 */
#include "host/widgets/ConflictoRegistro.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace host {
namespace {

const QString formatoHora = QStringLiteral("dd/MM/yyyy HH:mm:ss");

QString texto(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("(vacío)");
    // Whole numbers are written in full: 1e15 gives "1000000000000000", where the other format
    // would give "1e+15". Fractions keep 15 digits, which hides binary rounding: 0.1 + 0.2 shows
    // as "0.3".
    if (value.typeId() == QMetaType::Double) {
        const double numero = value.toDouble();
        return std::trunc(numero) == numero ? QString::number(numero, 'f', 0)
                                            : QString::number(numero, 'g', 15);
    }
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(formatoHora);
    return value.toString();
}

QString quien(const RecordConflict& conflicto) {
    const QString hecho =
        conflicto.deleted() ? QStringLiteral("eliminó") : QStringLiteral("modificó");
    if (conflicto.changedBy.isEmpty())
        return QStringLiteral("Otro usuario %1 este registro después de que usted lo leyó.")
            .arg(hecho);
    // One arg() call fills the three places in a single pass, so a user name containing "%2" stays
    // as it is.
    return QStringLiteral("%1 %2 este registro el %3, después de que usted lo leyó.")
        .arg(conflicto.changedBy, hecho, conflicto.changedAt.toString(formatoHora));
}

// A value with its name after it, when it has one.
QString conNombre(const QString& columna, const QVariantMap& registro,
                  const NombrarValor& nombrar) {
    const QString valor = texto(registro.value(columna));
    // The callback is asked only about values that are not null, and gets the whole record, since
    // a name may depend on other columns. Value 12 with name "Norte" gives "12 - Norte"; a blank
    // name gives "12".
    const QString nombre = nombrar && !registro.value(columna).isNull()
                               ? nombrar(columna, registro).trimmed()
                               : QString();
    return nombre.isEmpty() ? valor : valor + QStringLiteral(" - ") + nombre;
}

void resolver(SClientDataSet& dataset, const QStringList& keyFields, QWidget* parent,
              const NombrarValor& nombrar, TDataAction& action) {
    const RecordConflict conflicto = ReadRecordConflict(dataset, keyFields);
    TfrmConflictoRegistro dialogo(conflicto, dataset, keyFields, nombrar, parent);
    const int eleccion = dialogSink().execModal(dialogo);
    // Holds for all three choices, cancelling included: even when the user keeps their changes,
    // this post ends and the record has to be posted again.
    action = daAbort;
    if (eleccion == TfrmConflictoRegistro::ConservarMios) {
        dataset.RebaseEdit(conflicto.now);
    } else if (eleccion == TfrmConflictoRegistro::TomarLosSuyos) {
        // The user's edit is dropped before the refresh, so that the refresh finds none open.
        dataset.Cancel();
        dataset.Refresh();
        // A deleted record cannot be found again, so the cursor stays where the refresh left it.
        if (!conflicto.deleted()) {
            QVariantList llave;
            // The conflict's maps are looked up by upper-case column names, while the dataset gets
            // the names as given. Keys "Id" and "Line" become "Id;Line" with the values of "ID"
            // and "LINE", in the same order.
            for (const QString& campo : keyFields)
                llave << conflicto.now.value(campo.toUpper());
            dataset.Locate(keyFields.join(u';'), llave);
        }
    }
}

QString etiqueta(const SClientDataSet& dataset, const QString& columna) {
    const TField* campo = dataset.FindField(columna);
    // A column without a field in this dataset is shown under its own name.
    return campo ? campo->DisplayLabel() : columna;
}

} // namespace

const QStringList& CamposAuditoria() {
    static const QStringList campos{QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"),
                                    QStringLiteral("ACT_ESTA")};
    return campos;
}

TfrmConflictoRegistro::TfrmConflictoRegistro(const RecordConflict& conflicto,
                                             const SClientDataSet& dataset,
                                             const QStringList& keyFields,
                                             const NombrarValor& nombrar, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmConflictoRegistro"));
    // The key columns that have names say which record this is.
    QStringList registro;
    for (const QString& campo : keyFields) {
        const QString columna = campo.toUpper();
        // conNombre() returns the plain text when there is no name, so a difference means that one
        // was found. The values as read are used, which also exist when the record has been
        // deleted.
        if (const QString valor = conNombre(columna, conflicto.read, nombrar);
            valor != texto(conflicto.read.value(columna)))
            registro << etiqueta(dataset, columna) + u' ' + valor;
    }
    QString titulo = QStringLiteral("El registro cambió mientras lo editaba");
    if (!registro.isEmpty())
        titulo += QStringLiteral(": ") + registro.join(QStringLiteral(", "));
    setWindowTitle(titulo);
    auto* layout = new QVBoxLayout(this);
    // Also in the window: a title bar cuts a long title short.
    lblRegistro = new QLabel(registro.join(QStringLiteral(", ")), this);
    lblRegistro->setObjectName(QStringLiteral("lblRegistro"));
    lblRegistro->setWordWrap(true);
    QFont negrita = lblRegistro->font();
    negrita.setBold(true);
    lblRegistro->setFont(negrita);
    lblRegistro->setVisible(!registro.isEmpty());
    layout->addWidget(lblRegistro);
    lblQuien = new QLabel(quien(conflicto) + QStringLiteral(" Nada se ha guardado todavía; "
                                                            "elija qué hacer con sus cambios."),
                          this);
    lblQuien->setWordWrap(true);
    layout->addWidget(lblQuien);

    QStringList columnas;
    // contains() is case-sensitive, so the audit columns are left out only when they come in upper
    // case.
    for (const QString& columna : conflicto.changedColumns)
        if (!CamposAuditoria().contains(columna))
            columnas << columna;
    Diferencias = new QTableWidget(int(columnas.size()), 4, this);
    Diferencias->setObjectName(QStringLiteral("Diferencias"));
    Diferencias->setHorizontalHeaderLabels({QStringLiteral("Campo"),
                                            QStringLiteral("Cuando lo leyó"),
                                            QStringLiteral("Ahora"), QStringLiteral("Su valor")});
    Diferencias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Diferencias->verticalHeader()->hide();
    Diferencias->horizontalHeader()->setStretchLastSection(true);
    for (int fila = 0; fila < columnas.size(); ++fila) {
        const QString& columna = columnas.at(fila);
        // The order must follow the four headers above: label, value read, value now, user's
        // value.
        const QStringList textos{etiqueta(dataset, columna),
                                 conNombre(columna, conflicto.read, nombrar),
                                 conflicto.deleted() ? QStringLiteral("(eliminado)")
                                                     : conNombre(columna, conflicto.now, nombrar),
                                 conNombre(columna, conflicto.mine, nombrar)};
        // The table takes ownership of the items.
        for (int columnaTabla = 0; columnaTabla < textos.size(); ++columnaTabla)
            Diferencias->setItem(fila, columnaTabla, new QTableWidgetItem(textos.at(columnaTabla)));
    }
    Diferencias->resizeColumnsToContents();
    layout->addWidget(Diferencias);

    auto* botones = new QHBoxLayout;
    btnConservar = new QPushButton(conflicto.deleted() ? QStringLiteral("&Conservar mis datos "
                                                                        "como registro nuevo")
                                                       : QStringLiteral("&Conservar mis cambios"),
                                   this);
    btnTomar = new QPushButton(QStringLiteral("&Tomar los del otro usuario"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    // Enter picks the choice that changes nothing, unless another button has the focus.
    btnCancelar->setDefault(true);
    // The results 10 and 11 differ from QDialog's own 0 and 1, so Escape or closing the window
    // counts as cancelling.
    connect(btnConservar, &QPushButton::clicked, this, [this] { done(ConservarMios); });
    connect(btnTomar, &QPushButton::clicked, this, [this] { done(TomarLosSuyos); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    botones->addStretch();
    for (QPushButton* boton : {btnConservar, btnTomar, btnCancelar})
        botones->addWidget(boton);
    layout->addLayout(botones);
    resize(640, 320);
}

void ResolverConflictos(SClientDataSet& dataset, const QStringList& keyFields, QWidget* parent,
                        NombrarValor nombrar) {
    // The handler stays in the dataset and may outlive the window; the dialog then opens without a
    // parent.
    QPointer<QWidget> ventana(parent);
    // Replaces any handler set before. The dataset can be held by reference because it owns this
    // handler.
    dataset.OnPostError = [&dataset, keyFields, ventana, nombrar = std::move(nombrar)](
                              TDataSet*, EDatabaseError& error, TDataAction& action) {
        // Other errors keep the action they came with.
        if (!dynamic_cast<EConflictError*>(&error))
            return;
        try {
            resolver(dataset, keyFields, ventana, nombrar, action);
        } catch (const Exception&) {
            // Without the stored record or a dialog to show it, the server's refusal itself
            // is what the user sees; the record keeps every value typed.
            action = daFail;
        }
    };
}

} // namespace host
