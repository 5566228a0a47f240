/*
 * Matches the rows of a sheet to a company's data and sends the accepted ones to the server.
 * ColumnasPorNombre finds the three columns by their headers, and LeerDatosEmpresa loads the
 * company's codes and assignments. ClasificarFilas then gives each row a state from that data
 * alone, without asking the server again. AplicarImportacion turns the new and changed rows into
 * one call, in which a changed row carries the values LeerDatosEmpresa read for it. Applicant and
 * garment codes are compared as double throughout.
 */
#include "DImportarTallas.h"

#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"

#include <QHash>

#include <cmath>

namespace {

const QString proveedor = QStringLiteral("DtsPTemporal");

// Each statement passed here must hold the marker :COD_EMPR, which takes the company as a 16-bit
// integer. A server error is raised again as EDatabaseError with its message.
appserver::ResultSet consultar(appserver::AppServer& servidor, const QString& objeto,
                               const QString& sentencia, int empresa) {
    try {
        return servidor.open(objeto, proveedor, sentencia,
                             {{QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(empresa))}});
    } catch (const appserver::Error& error) {
        throw host::EDatabaseError(error.message());
    }
}

// A header name as compared: letters and digits only, capitals, without accents.
QString plegado(const QString& texto) {
    QString resultado;
    // Form D splits an accented letter into the letter and a mark, and the mark, neither letter
    // nor number, falls out: "Identificación" gives IDENTIFICACION and "COD_EMPL" gives CODEMPL.
    for (const QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.isLetterOrNumber())
            resultado += c.toUpper();
    return resultado;
}

// The order of `nombres` decides, not the order of the columns: with "Empleado" first and
// "COD_EMPL" third, the list in ColumnasPorNombre gives 2. The names must be written in the folded
// form. -1 when none is found.
int buscarColumna(const QList<QString>& plegados, std::initializer_list<const char*> nombres) {
    for (const char* nombre : nombres) {
        const qsizetype encontrada = plegados.indexOf(QString::fromLatin1(nombre));
        if (encontrada >= 0)
            return int(encontrada);
    }
    return -1;
}

// A whole code as the file writes it ("100", "100.0", " 100 "); false when it is none.
bool codigo(const QString& texto, double& valor) {
    bool numero = false;
    valor = texto.toDouble(&numero);
    return numero && std::isfinite(valor) && valor == std::trunc(valor) && valor > 0;
}

} // namespace

QString TextoEstado(EstadoImportacion estado) {
    switch (estado) {
    case EstadoImportacion::Nueva:
        return QStringLiteral("Nueva");
    case EstadoImportacion::Cambio:
        return QStringLiteral("Cambio");
    case EstadoImportacion::SinCambio:
        return QStringLiteral("Sin cambio");
    case EstadoImportacion::Rechazada:
        break;
    }
    // Rechazada ends here too, so a text is returned for any value.
    return QStringLiteral("Rechazada");
}

ColumnasImportacion ColumnasPorNombre(const QStringList& encabezado) {
    QList<QString> plegados;
    for (const QString& nombre : encabezado)
        plegados << plegado(nombre);
    return {buscarColumna(plegados, {"CODEMPL", "IDENTIFICACION", "POSTULANTE", "EMPLEADO",
                                     "CODIGOPOSTULANTE", "CODIGOEMPLEADO"}),
            buscarColumna(plegados, {"CODPREN", "PRENDA", "CODIGOPRENDA"}),
            buscarColumna(plegados, {"CODTALL", "TALLA", "CODIGOTALLA"})};
}

DatosEmpresa LeerDatosEmpresa(appserver::AppServer& servidor, const QString& objeto, int empresa) {
    DatosEmpresa datos;
    datos.empresa = empresa;
    // The company's rows of a table: "SELECT <columns> FROM <table> WHERE COD_EMPR = ...".
    const auto filas = [&](const char* columnasYTabla) {
        return consultar(servidor, objeto,
                         QStringLiteral("SELECT %1 WHERE COD_EMPR = :COD_EMPR")
                             .arg(QLatin1String(columnasYTabla)),
                         empresa);
    };
    for (const appserver::Row& fila : filas("COD_EMPL FROM RL_EMPLE").rows)
        datos.empleados.insert(fila.value(0).toDouble());
    for (const appserver::Row& fila : filas("COD_PREN FROM BI_PREND").rows)
        datos.prendas.insert(fila.value(0).toDouble());
    for (const appserver::Row& fila : filas("COD_PREN, COD_TALL FROM BI_PRTAL").rows) {
        const QString talla = fila.value(1).toString().trimmed();
        // Found by capitals, kept as stored: a stored "xl" has the key "XL" and the value "xl", so
        // ClasificarFilas matches any case and still takes the company's spelling.
        datos.tallas[fila.value(0).toDouble()].insert(talla.toUpper(), talla);
    }
    // All columns are read, since a change sends its row back as it was read; the statement does
    // not fix their order, so the two key columns are looked up by name.
    const appserver::ResultSet asignaciones = filas("* FROM RL_EMTAL");
    qsizetype empleado = -1;
    qsizetype prenda = -1;
    for (qsizetype i = 0; i < asignaciones.columns.size(); ++i) {
        if (asignaciones.columns.at(i).name == QLatin1String("COD_EMPL"))
            empleado = i;
        if (asignaciones.columns.at(i).name == QLatin1String("COD_PREN"))
            prenda = i;
    }
    datos.asignaciones.reserve(asignaciones.rows.size());
    for (const appserver::Row& fila : asignaciones.rows) {
        QVariantMap valores;
        for (qsizetype i = 0; i < asignaciones.columns.size(); ++i)
            valores.insert(asignaciones.columns.at(i).name, fila.value(i));
        datos.asignaciones.insert({fila.value(empleado).toDouble(), fila.value(prenda).toDouble()},
                                  valores);
    }
    return datos;
}

// Gives one result per row, in the sheet's order. The checks form a single chain, so a row gets
// the first reason that applies, and codigo fills in the two codes before the lookups that use
// them.
QList<FilaImportada> ClasificarFilas(const HojaTallas& hoja, const ColumnasImportacion& columnas,
                                     const DatosEmpresa& datos,
                                     const std::function<void(qint64, qint64)>& progreso) {
    QList<FilaImportada> filas;
    filas.reserve(hoja.filas.size());
    QHash<QPair<double, double>, int> vistas; // applicant and garment: the first row with them
    const qint64 total = hoja.filas.size();
    for (qsizetype i = 0; i < hoja.filas.size(); ++i) {
        if (progreso && (i & 0xfff) == 0)
            progreso(i, total);
        const QStringList& celdas = hoja.filas.at(i);
        FilaImportada fila;
        fila.numero = hoja.numeros.value(i);
        // value() gives an empty text for column -1 and for a row too short to reach the column,
        // so both end as malformed below.
        fila.empleado = celdas.value(columnas.empleado);
        fila.prenda = celdas.value(columnas.prenda);
        fila.talla = celdas.value(columnas.talla);
        const auto rechazar = [&](const QString& motivo) {
            fila.estado = EstadoImportacion::Rechazada;
            fila.motivo = motivo;
        };
        if (fila.empleado.isEmpty() || fila.prenda.isEmpty() || fila.talla.isEmpty())
            rechazar(QStringLiteral("Mal formada: falta la identificación, la prenda o la talla."));
        else if (!codigo(fila.empleado, fila.codigoEmpleado))
            rechazar(QStringLiteral("Mal formada: la identificación «%1» no es un número.")
                         .arg(fila.empleado));
        else if (!codigo(fila.prenda, fila.codigoPrenda))
            rechazar(
                QStringLiteral("Mal formada: la prenda «%1» no es un número.").arg(fila.prenda));
        else if (fila.talla.size() > 3)
            rechazar(QStringLiteral("Mal formada: la talla «%1» tiene más de 3 caracteres.")
                         .arg(fila.talla));
        else if (!datos.empleados.contains(fila.codigoEmpleado))
            rechazar(QStringLiteral("El postulante %1 no existe en la empresa %2.")
                         .arg(fila.empleado)
                         .arg(datos.empresa));
        else if (!datos.prendas.contains(fila.codigoPrenda))
            rechazar(QStringLiteral("La prenda %1 no existe en la empresa %2.")
                         .arg(fila.prenda)
                         .arg(datos.empresa));
        else if (const QString talla =
                     datos.tallas.value(fila.codigoPrenda).value(fila.talla.toUpper());
                 talla.isEmpty())
            rechazar(
                QStringLiteral("La talla %1 no es de la prenda %2.").arg(fila.talla, fila.prenda));
        else if (const auto vista = vistas.constFind({fila.codigoEmpleado, fila.codigoPrenda});
                 vista != vistas.constEnd())
            rechazar(QStringLiteral("Repetida: la fila %1 ya trae esta prenda para el postulante.")
                         .arg(vista.value()));
        else {
            // `talla` comes from the condition above and is still in scope: the company's spelling
            // replaces the file's.
            fila.talla = talla;
            // Only accepted rows are remembered, so a refused row does not make a later good one a
            // repeat.
            vistas.insert({fila.codigoEmpleado, fila.codigoPrenda}, fila.numero);
            const auto asignada =
                datos.asignaciones.constFind({fila.codigoEmpleado, fila.codigoPrenda});
            if (asignada == datos.asignaciones.constEnd()) {
                fila.estado = EstadoImportacion::Nueva;
            } else {
                fila.original = asignada.value();
                fila.tallaAnterior =
                    fila.original.value(QStringLiteral("COD_TALL")).toString().trimmed();
                fila.estado = fila.tallaAnterior == talla ? EstadoImportacion::SinCambio
                                                          : EstadoImportacion::Cambio;
            }
        }
        filas << fila;
    }
    return filas;
}

QVariantList CambiosDeImportacion(const QList<FilaImportada>& filas, int empresa) {
    // The stamps of the record rules: who, and "A" for a new record, "M" for a change.
    const QStringList cambio{QStringLiteral("COD_TALL"), QStringLiteral("ACT_USUA"),
                             QStringLiteral("ACT_ESTA")};
    // The names must stand in the order of the values listed below for a new row; a change sends
    // only the first three.
    const QStringList nueva =
        cambio + QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"),
                             QStringLiteral("COD_PREN")};
    QStringList leidas; // the columns of the assignments as read
    QVariantList cambios;
    const QString usuario = gStCodiUsua.left(8);
    for (const FilaImportada& fila : filas) {
        if (fila.estado != EstadoImportacion::Nueva && fila.estado != EstadoImportacion::Cambio)
            continue;
        const QString nombre = QStringLiteral("fila %1").arg(fila.numero);
        if (fila.estado == EstadoImportacion::Nueva) {
            // Wrapped in a QVariant because << with a bare list would append its elements one by
            // one.
            cambios << QVariant(QVariantList{nombre, QVariantList(),
                                             QVariantList{fila.talla, usuario, QStringLiteral("A"),
                                                          QVariant::fromValue(qint16(empresa)),
                                                          fila.codigoEmpleado, fila.codigoPrenda}});
            continue;
        }
        // One list of names serves all changes: the originals come from one SELECT and have the
        // same columns, and the map gives its keys sorted.
        if (leidas.isEmpty())
            leidas = fila.original.keys();
        QVariantList original;
        original.reserve(leidas.size());
        for (const QString& columna : std::as_const(leidas))
            original << fila.original.value(columna);
        cambios << QVariant(
            QVariantList{nombre, original, QVariantList{fila.talla, usuario, QStringLiteral("M")}});
    }
    if (cambios.isEmpty())
        return {};
    // Two arguments: the three lists of names, then the rows as one list, which AplicarImportacion
    // counts at place 1.
    return {QVariantList{leidas, nueva, cambio}, QVariant(cambios)};
}

int AplicarImportacion(appserver::AppServer& servidor, const QString& objeto,
                       const QList<FilaImportada>& filas, int empresa,
                       appserver::CallProgress* progreso, const std::function<void()>& esperando) {
    QVariantList argumentos = CambiosDeImportacion(filas, empresa);
    // Nothing to store means no call to the server.
    if (argumentos.isEmpty())
        return 0;
    // Counted before the call and returned only if it does not fail, since the server keeps all
    // rows or none.
    const int cuantas = int(argumentos.at(1).toList().size());
    try {
        if (progreso)
            servidor.call(objeto, QStringLiteral("ImportarTallas"), argumentos, *progreso,
                          esperando);
        else
            servidor.call(objeto, QStringLiteral("ImportarTallas"), argumentos);
    } catch (const appserver::Error& error) {
        throw host::Exception(
            QStringLiteral("No se importó ninguna talla. %1").arg(error.message()));
    }
    return cuantas;
}
