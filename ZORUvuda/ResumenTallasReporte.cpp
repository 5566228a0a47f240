// The order summary's report: the list report's page header and footer around the table.
#include "DRlEmtal.h"
#include "ResumenTallasArchivos.h"
#include "URlEmtal.h"

#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Fields.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportDataSet.h"

#include <algorithm>

namespace {

using host::TfrxBand;
using host::TfrxBandKind;
using host::TfrxObject;

// This name joins three places: the data band, the cell expressions and the dataset that
// ImprimirResumen registers. They must stay equal for the band to find its rows.
const QString conjunto = QStringLiteral("QryResumen");
// Lengths in hundredths of a millimetre.
constexpr int anchoPrenda = 6000;
constexpr int anchoTotal = 2000;
// 10 mm. A narrower result first turns an upright page and is then raised to this width.
constexpr int anchoMinimoTalla = 1000;
constexpr int altoFila = 500;

// Makes a cell one row high at the top of its band; a cell for a lower row is moved by the caller.
// Only the cell at the left edge is aligned left, since it holds the garment's name and the others
// hold figures.
TfrxObject celda(const QString& nombre, int izquierda, int ancho, const QString& texto,
                 bool encabezado) {
    TfrxObject objeto;
    objeto.name = nombre;
    objeto.bounds = QRect(izquierda, 0, ancho, altoFila);
    objeto.text = host::TfrxTextTemplate::parse(texto);
    objeto.font.size = encabezado ? 10 : 9;
    objeto.font.bold = encabezado;
    objeto.frame = {true, true, true, true};
    objeto.alignment = (izquierda == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    if (encabezado)
        objeto.fill = QColor(QStringLiteral("#97bdfd"));
    objeto.stretch = host::TfrxStretchMode::MaxHeight;
    return objeto;
}

// The table's bands: a header with the title and the column titles (all of them variables, so
// that no text of the data reads as an expression), one data band per row of the table.
void columnas(host::TfrxReportDefinition& definicion, int tallas) {
    // The sizes share what the garment and total columns leave. With a printable width of 19000,
    // 10 sizes get 11000 / 10 = 1100 each and the page stays upright; 12 sizes would get 916,
    // under the minimum, so the page is turned.
    int anchoTalla =
        tallas == 0 ? 0 : (definicion.printableWidth() - anchoPrenda - anchoTotal) / tallas;
    if (anchoTalla < anchoMinimoTalla && definicion.paper.width() < definicion.paper.height()) {
        definicion.paper.transpose(); // more sizes than an upright page holds
        // Turning the paper changes the printable width, so the share is worked out again.
        anchoTalla = (definicion.printableWidth() - anchoPrenda - anchoTotal) / tallas;
    }
    anchoTalla = std::max(anchoTalla, anchoMinimoTalla);

    // Two rows high: the title fills the upper one and the column titles the lower one.
    TfrxBand titulo{QStringLiteral("Header1"),
                    TfrxBandKind::Header,
                    2 * altoFila,
                    true,
                    {},
                    QStringLiteral("MasterData1"),
                    {}};
    // Built after the page may have been turned, so that the title spans the final width. It then
    // loses the frame and fill that celda gives to headings.
    TfrxObject textoTitulo = celda(QStringLiteral("MemoTitulo"), 0, definicion.printableWidth(),
                                   QStringLiteral("[gStTitulo]"), true);
    textoTitulo.frame = {};
    textoTitulo.fill = QColor();
    titulo.objects << textoTitulo;
    TfrxBand datos{
        QStringLiteral("MasterData1"), TfrxBandKind::MasterData, altoFila, true, conjunto, {}, {}};
    int izquierda = 0;
    // Adds a column title and its data cell with the same left edge and width, then moves the edge
    // on, so the order of the calls is the order of the columns. For T0 the title shows [TituloT0]
    // and the cell [QryResumen."T0"].
    const auto agregar = [&](const QString& campo, int ancho) {
        TfrxObject cabeza = celda(QStringLiteral("Titulo") + campo, izquierda, ancho,
                                  QStringLiteral("[Titulo%1]").arg(campo), true);
        cabeza.bounds.moveTop(altoFila);
        titulo.objects << cabeza;
        datos.objects << celda(conjunto + campo, izquierda, ancho,
                               QStringLiteral("[%1.\"%2\"]").arg(conjunto, campo), false);
        izquierda += ancho;
    };
    // Has to be the first column: celda aligns left only at edge 0.
    agregar(QStringLiteral("PRENDA"), anchoPrenda);
    for (int talla = 0; talla < tallas; ++talla)
        agregar(QStringLiteral("T%1").arg(talla), anchoTalla);
    agregar(QStringLiteral("TOTAL"), anchoTotal);

    // Keeps the page header and footer of the loaded layout and drops its other bands. The table's
    // two bands go in right after the page header, so a layout without one would print no table.
    QList<TfrxBand> bandas;
    for (const TfrxBand& banda : std::as_const(definicion.bands)) {
        if (banda.kind == TfrxBandKind::PageHeader || banda.kind == TfrxBandKind::PageFooter)
            bandas << banda;
        if (banda.kind == TfrxBandKind::PageHeader) {
            bandas << titulo << datos;
        }
    }
    // Needs at least one band kept above. The heading is looked for by its object name, Memo2, in
    // the first of them.
    for (TfrxObject& objeto : bandas.first().objects)
        if (objeto.name == QLatin1String("Memo2"))
            objeto.text = host::TfrxTextTemplate::parse(QStringLiteral("Resumen de tallas"));
    definicion.bands = bandas;
}

// Stores the texts by position, so the fields must have been created in the column order of
// CeldasResumen.
void fila(host::SClientDataSet& datos, const QStringList& valores) {
    datos.Append();
    for (qsizetype i = 0; i < valores.size(); ++i)
        datos.Fields().at(i)->SetAsString(valores.at(i));
    datos.Post();
}

} // namespace

// Copies the table into a dataset in memory, rebuilds the list's layout around it and opens the
// preview. Fields are named by position (T0, T1...) and not by size, so the text of a size never
// becomes part of a field name or an expression.
void ImprimirResumen(const ResumenTallas& resumen, const QString& titulo, TFrmRlEmtal& ventana) {
    const QList<QStringList> celdas = CeldasResumen(resumen);
    host::SClientDataSet tabla;
    QStringList campos{QStringLiteral("PRENDA")};
    for (qsizetype talla = 0; talla < resumen.tallas.size(); ++talla)
        campos << QStringLiteral("T%1").arg(talla);
    campos << QStringLiteral("TOTAL");
    for (const QString& nombre : std::as_const(campos)) {
        // Every field is text, the counts too, so a size that a garment does not have prints as a
        // blank.
        auto* campo = new host::TWideStringField(&tabla);
        campo->SetFieldName(nombre);
        campo->SetDataSet(&tabla);
    }
    tabla.CreateDataSet();
    // Row 0 holds the column titles, which travel as variables below. The totals row is added as
    // an ordinary last record.
    for (qsizetype i = 1; i < celdas.size(); ++i)
        fila(tabla, celdas.at(i));
    // The appends leave the cursor on the last record.
    tabla.First();

    host::TfrxReport reporte;
    reporte.LoadFromFile(QStringLiteral(":/ZORUvuda/RlEmtal.report.json"));
    host::TfrxReportDefinition definicion = reporte.Definition();
    definicion.name = QStringLiteral("Resumen de tallas");
    definicion.fileName = QStringLiteral("Resumen de tallas");
    columnas(definicion, int(resumen.tallas.size()));
    // These names must match the expressions that columnas placed: gStTitulo for the title, then
    // TituloPRENDA, TituloT0 and so on up to TituloTOTAL, each with the header text of the same
    // position.
    definicion.variables << host::TfrxVariable{QStringLiteral(" Reporte"),
                                               QStringLiteral("gStTitulo"), titulo};
    for (qsizetype i = 0; i < campos.size(); ++i)
        definicion.variables << host::TfrxVariable{QStringLiteral(" Reporte"),
                                                   QStringLiteral("Titulo") + campos.at(i),
                                                   celdas.first().at(i)};
    // Comes after the last change to definicion, bands and variables included.
    reporte.SetDefinition(definicion);

    host::TfrxDBDataset empresa;
    // The company record for the page header kept from the list's layout.
    empresa.SetUserName(QStringLiteral("QryGnEmpre"));
    empresa.SetDataSet(ventana.CdsGnEmpre);
    host::TfrxDBDataset filas;
    filas.SetUserName(conjunto);
    filas.SetDataSet(&tabla);
    reporte.AddDataSet(&empresa);
    reporte.AddDataSet(&filas);
    // Values that the report asks for by event are answered by the list report's own handler, so
    // the data module must exist while this one runs.
    reporte.OnGetValue = [](const QString& nombre, QVariant& valor) {
        DtmRlEmtal->frxReport1GetValue(nombre, valor);
    };
    reporte.ShowReport();
}
