// Searching in the lookup dialog: incremental search and search by value on the chosen column.
#include "DLLUFORM.h"

#include "host/core/FormatSettings.h"

#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"

#include <QDateTime>
#include <QLineEdit>

namespace {

// The search text as a value of the column's type; EConvertError when it is none. A field's
// values have its declared type, which therefore also serves when the current value is null.
QVariant valorDeBusqueda(const QString& texto, const host::TField& campo) {
    switch (campo.DataType()) {
    case host::ftSmallint:
    case host::ftInteger:
        return host::StrToInt(texto);
    case host::ftFloat:
    case host::ftCurrency:
        return host::StrToFloat(texto);
    case host::ftDateTime: {
        const QDateTime fecha = QDateTime::fromString(texto, host::ShortDateFormat());
        if (!fecha.isValid())
            throw host::EConvertError(QStringLiteral("'%1' no es una fecha válida").arg(texto));
        return fecha;
    }
    default:
        return texto;
    }
}

} // namespace

void TCaptura::edtBusquedaKeyPress(QObject*, QChar&) {
    gStBusqueda = edtBusqueda->text();
}

void TCaptura::edtBusquedaChange(QObject*) {
    const QString texto = edtBusqueda->text();
    // Without a chosen column there is nothing to search.
    if (texto.isEmpty() || CmbCampos->CodigoSeleccionado().isEmpty())
        return;
    QVariant valor;
    try {
        valor = valorDeBusqueda(texto, *CdsTmp->FieldByName(CmbCampos->CodigoSeleccionado()));
    } catch (const host::EConvertError&) {
        // Restoring the text searches again for it before the silent abort.
        edtBusqueda->setText(gStBusqueda);
        edtValor->setText(QString());
        host::Abort();
    }
    CdsTmp->Locate(CmbCampos->CodigoSeleccionado(), QVariantList{valor},
                   host::loPartialKey | host::loCaseInsensitive);
}

void TCaptura::SpeedButton1Click(QObject*) {
    gStBusqueda = edtBusqueda->text();
    edtBusqueda->setText(edtValor->text());
}

void TCaptura::CmbCamposClick(QObject*) {
    edtBusqueda->setText(QString());
    edtValor->setText(QString());
}
