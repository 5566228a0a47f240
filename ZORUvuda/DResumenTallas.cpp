/*
 * Turns size counts into a garment-by-size table. ConteosDelServidor wraps the list's statement in
 * a grouped one and returns one count per garment and size; ArmarResumen takes such counts, reads
 * the company's garment names and sizes, and fixes the column list before it fills any row. Cells
 * and column totals are matched to sizes by index, so that order matters. Size codes pass through
 * one normalisation on both paths, because they are compared as text.
 */
#include "DResumenTallas.h"

#include "host/core/Exceptions.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace {

const QString proveedor = QStringLiteral("DtsPTemporal");

// Server errors leave here as EDatabaseError with the same message, so callers handle one
// exception type for all the statements.
appserver::ResultSet consultar(const ServidorResumen& conexion, const QString& sentencia,
                               const appserver::Params& parametros) {
    try {
        return conexion.servidor.open(conexion.objeto, proveedor, sentencia, parametros);
    } catch (const appserver::Error& error) {
        throw host::EDatabaseError(error.message());
    }
}

// A null size becomes the empty string, which stands for "no size" in the counts; trimming lets a
// padded "M " match "M".
QString talla(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString().trimmed();
}

} // namespace

ResumenTallas ArmarResumen(const ServidorResumen& conexion, int empresa,
                           const QList<ConteoTalla>& conteos) {
    const appserver::Params deLaEmpresa{
        {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(empresa))}};
    const appserver::ResultSet prendas = consultar(
        conexion,
        QStringLiteral("SELECT COD_PREN, NOM_PREN FROM BI_PREND WHERE COD_EMPR = :COD_EMPR"),
        deLaEmpresa);
    const appserver::ResultSet tallas = consultar(
        conexion,
        QStringLiteral("SELECT COD_PREN, COD_TALL FROM BI_PRTAL WHERE COD_EMPR = :COD_EMPR"),
        deLaEmpresa);

    QHash<double, QString> nombres;
    for (const appserver::Row& fila : prendas.rows)
        nombres.insert(fila.value(0).toDouble(), fila.value(1).toString().trimmed());
    QHash<double, QStringList> tallasDe;
    for (const appserver::Row& fila : tallas.rows)
        tallasDe[fila.value(0).toDouble()] << talla(fila.value(1));

    // The garments counted, by name (then code), each with its counts by size.
    std::map<double, std::map<QString, int>> porPrenda;
    // Adds instead of assigning: groups the server kept apart, such as "M " and "M", carry the
    // same code after trimming.
    for (const ConteoTalla& conteo : conteos)
        porPrenda[conteo.prenda][conteo.talla] += conteo.cantidad;
    QList<double> orden;
    for (const auto& [prenda, cuentas] : porPrenda)
        orden << prenda;
    // A counted garment without a name row still gets a row: code 12 shows as "Prenda 12".
    const auto nombre = [&](double prenda) {
        return nombres.value(prenda, QStringLiteral("Prenda %1").arg(prenda, 0, 'f', 0));
    };
    // The map delivers the codes in ascending order and the sort is stable, so garments with equal
    // names stay ordered by code.
    std::stable_sort(orden.begin(), orden.end(), [&](double a, double b) {
        return QString::localeAwareCompare(nombre(a), nombre(b)) < 0;
    });

    ResumenTallas resumen;
    bool hayVacias = false;
    for (double prenda : std::as_const(orden)) {
        for (const QString& codigo : tallasDe.value(prenda))
            if (!resumen.tallas.contains(codigo))
                resumen.tallas << codigo;
        // Sizes that were counted but are not registered for the garment still get a column, after
        // its registered ones; otherwise their applicants would drop out of the totals. The empty
        // code is only noted here, so that its column can come last.
        for (const auto& [codigo, cantidad] : porPrenda[prenda]) {
            if (codigo.isEmpty())
                hayVacias = true;
            else if (!resumen.tallas.contains(codigo))
                resumen.tallas << codigo;
        }
    }
    if (hayVacias)
        resumen.tallas << ResumenTallas::sinTalla();

    resumen.totalesTalla.fill(0, resumen.tallas.size());
    for (double prenda : std::as_const(orden)) {
        PrendaResumen fila;
        fila.nombre = nombre(prenda);
        const QStringList propias = tallasDe.value(prenda);
        const std::map<QString, int>& cuentas = porPrenda[prenda];
        for (qsizetype i = 0; i < resumen.tallas.size(); ++i) {
            const QString codigo = resumen.tallas.at(i) == ResumenTallas::sinTalla()
                                       ? QString()
                                       : resumen.tallas.at(i);
            const auto cuenta = cuentas.find(codigo);
            const int cantidad = cuenta == cuentas.end() ? 0 : cuenta->second;
            const bool propia = codigo.isEmpty() ? cantidad > 0 : propias.contains(codigo);
            // With columns S and M, a garment registered only in S and counted 3 times there gets
            // the cells 3 and -1. A registered size that nobody wears gets 0. The -1 goes only
            // into the cell; the totals add the count itself, here 0.
            fila.cantidades << (propia || cantidad > 0 ? cantidad : -1);
            fila.total += cantidad;
            resumen.totalesTalla[i] += cantidad;
        }
        resumen.total += fila.total;
        resumen.prendas << fila;
    }
    return resumen;
}

QString ResumenTallas::sinTalla() {
    return QStringLiteral("(sin talla)");
}

QString SentenciaResumen(const QString& sentencia) {
    QString lista = sentencia;
    const qsizetype orden = lista.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
    if (orden >= 0)
        lista.truncate(orden);
    // The list's statement becomes the derived table L, so it must deliver COD_PREN and COD_TALL.
    // Its parameters stay inside it, which is why ConteosDelServidor passes them on unchanged.
    return QStringLiteral("SELECT L.COD_PREN, L.COD_TALL, COUNT(*) AS CANTIDAD FROM (%1) L "
                          "GROUP BY L.COD_PREN, L.COD_TALL")
        .arg(lista.trimmed());
}

QList<ConteoTalla> ConteosDelServidor(const ServidorResumen& servidor, const QString& sentencia,
                                      const appserver::Params& parametros) {
    const appserver::ResultSet grupos =
        consultar(servidor, SentenciaResumen(sentencia), parametros);
    QList<ConteoTalla> conteos;
    conteos.reserve(grupos.rows.size());
    for (const appserver::Row& fila : grupos.rows)
        conteos.append({fila.value(0).toDouble(), talla(fila.value(1)), fila.value(2).toInt()});
    return conteos;
}
