// The order summary as a table of texts and in files: CSV, and XLSX with a native chart.
#pragma once

#include "DResumenTallas.h"

#include <QList>
#include <QStringList>

class TFrmRlEmtal;

// The header ("Prenda", the sizes, "Total"), one row per garment and the totals row; a size
// the garment does not have is an empty cell.
QList<QStringList> CeldasResumen(const ResumenTallas& resumen);

// CSV as the list's export writes it: UTF-8 with a byte order mark, "," and CR LF.
void EscribirResumenCsv(const ResumenTallas& resumen, const QString& archivo);
// A sheet with the title, the table (numbers as numbers) and a stacked column chart of the
// garments by size beside it.
void EscribirResumenXlsx(const ResumenTallas& resumen, const QString& titulo,
                         const QString& archivo);
// Shows the summary's report in the preview, from where it prints: the list's report header
// with the company, the title, the table.
void ImprimirResumen(const ResumenTallas& resumen, const QString& titulo, TFrmRlEmtal& ventana);
