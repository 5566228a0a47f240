/*
 * Turns the counted summary into a table of texts and writes it to disk as CSV or XLSX.
 * CeldasResumen fixes the order of rows and columns for both writers. The CSV writer stores its
 * rows as they come, while the XLSX writer takes only the header from it and reads the figures
 * from the summary again, so that they stay numbers and can feed the chart.
 */
#include "ResumenTallasArchivos.h"

#include "host/core/Exceptions.h"
#include "host/widgets/files/XlsxBook.h"

#include <QFile>

namespace {

// A negative count marks a size that the garment does not have: -1 gives an empty cell, while 0
// gives "0".
QString cantidad(int valor) {
    return valor < 0 ? QString() : QString::number(valor);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside it: 5" ancho becomes "5"" ancho".
QString campoCsv(const QString& texto) {
    if (!texto.contains(u',') && !texto.contains(u'"') && !texto.contains(u'\n') &&
        !texto.contains(u'\r'))
        return texto;
    // replace() edits in place, hence the copy of the constant text.
    return u'"' + QString(texto).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QList<QStringList> CeldasResumen(const ResumenTallas& resumen) {
    QList<QStringList> celdas;
    celdas << (QStringList{QStringLiteral("Prenda")} + resumen.tallas +
               QStringList{QStringLiteral("Total")});
    for (const PrendaResumen& prenda : resumen.prendas) {
        QStringList fila{prenda.nombre};
        for (int valor : prenda.cantidades)
            fila << cantidad(valor);
        fila << QString::number(prenda.total);
        celdas << fila;
    }
    QStringList totales{QStringLiteral("Total")};
    for (int valor : resumen.totalesTalla)
        totales << QString::number(valor);
    totales << QString::number(resumen.total);
    celdas << totales;
    return celdas;
}

void EscribirResumenCsv(const ResumenTallas& resumen, const QString& archivo) {
    QFile salida(archivo);
    if (!salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw host::Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                                  .arg(archivo, salida.errorString()));
    // The byte order mark has to be the first thing in the file; spreadsheets use it to read the
    // accents as UTF-8.
    salida.write("\xEF\xBB\xBF");
    for (const QStringList& fila : CeldasResumen(resumen)) {
        QStringList campos;
        for (const QString& texto : fila)
            campos << campoCsv(texto);
        salida.write((campos.join(u',') + QStringLiteral("\r\n")).toUtf8());
    }
    // Writes are buffered, so a full disk may show only when flush() pushes the bytes out. The
    // check comes before the destructor closes the file, which could not report a failure.
    if (!salida.flush() || salida.error() != QFileDevice::NoError)
        throw host::Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                                  .arg(archivo, salida.errorString()));
}

void EscribirResumenXlsx(const ResumenTallas& resumen, const QString& titulo,
                         const QString& archivo) {
    host::XlsxBook libro(archivo);
    lxw_workbook* book = libro.book();
    lxw_worksheet* hoja = workbook_add_worksheet(book, "Resumen");
    lxw_format* negrita = workbook_add_format(book);
    format_set_bold(negrita);
    const auto texto = [&](lxw_row_t fila, lxw_col_t columna, const QString& valor,
                           lxw_format* formato = nullptr) {
        libro.check(
            worksheet_write_string(hoja, fila, columna, valor.toUtf8().constData(), formato));
    };
    // Nothing is written for a negative count, so the cell stays empty and does not show -1.
    const auto numero = [&](lxw_row_t fila, lxw_col_t columna, int valor,
                            lxw_format* formato = nullptr) {
        if (valor >= 0)
            libro.check(worksheet_write_number(hoja, fila, columna, valor, formato));
    };
    texto(0, 0, titulo, negrita);
    // Rows count from 0: the title is in row 0, row 1 stays blank and the column titles are in row
    // 2.
    const lxw_row_t encabezado = 2;
    const QList<QStringList> celdas = CeldasResumen(resumen);
    libro.check(worksheet_set_column(hoja, 0, 0, 30, nullptr));
    for (qsizetype columna = 0; columna < celdas.first().size(); ++columna)
        texto(encabezado, lxw_col_t(columna), celdas.first().at(columna), negrita);
    lxw_row_t fila = encabezado + 1;
    // Size i goes to column i + 1 and the total follows the last size: with 3 sizes, columns 1 to
    // 3 and then 4. This needs cantidades in the same order as tallas.
    for (const PrendaResumen& prenda : resumen.prendas) {
        texto(fila, 0, prenda.nombre);
        for (qsizetype talla = 0; talla < prenda.cantidades.size(); ++talla)
            numero(fila, lxw_col_t(talla + 1), prenda.cantidades.at(talla));
        numero(fila, lxw_col_t(resumen.tallas.size() + 1), prenda.total, negrita);
        ++fila;
    }
    texto(fila, 0, QStringLiteral("Total"), negrita);
    for (qsizetype talla = 0; talla < resumen.totalesTalla.size(); ++talla)
        numero(fila, lxw_col_t(talla + 1), resumen.totalesTalla.at(talla), negrita);
    numero(fila, lxw_col_t(resumen.tallas.size() + 1), resumen.total, negrita);

    // Without garments the range would end in row 2, before its start in row 3, so there is no
    // chart.
    if (!resumen.prendas.isEmpty()) {
        lxw_chart* grafico = workbook_add_chart(book, LXW_CHART_COLUMN_STACKED);
        const lxw_row_t primera = encabezado + 1;
        // With 4 garments the range is rows 3 to 6. The totals in row 7 stay out, or they would be
        // stacked as one more garment.
        const lxw_row_t ultima = encabezado + lxw_row_t(resumen.prendas.size());
        for (qsizetype talla = 0; talla < resumen.tallas.size(); ++talla) {
            lxw_chart_series* serie = chart_add_series(grafico, nullptr, nullptr);
            const lxw_col_t columna = lxw_col_t(talla + 1);
            chart_series_set_categories(serie, "Resumen", primera, 0, ultima, 0);
            chart_series_set_values(serie, "Resumen", primera, columna, ultima, columna);
            // The name refers to the header cell, so the legend follows the text of the sheet.
            chart_series_set_name_range(serie, "Resumen", encabezado, columna);
        }
        chart_title_set_name(grafico, "Tallas por prenda");
        chart_axis_set_name(grafico->y_axis, "Postulantes");
        // One blank column parts table and chart: with 3 sizes the total is in column 4 and the
        // chart starts at 6.
        libro.check(worksheet_insert_chart(hoja, encabezado, lxw_col_t(resumen.tallas.size() + 3),
                                           grafico));
    }
    // libxlsxwriter puts the file together when the book is closed, so cells and chart must be
    // complete by now.
    libro.close();
}
