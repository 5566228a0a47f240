// The rows, columns, order and search of a grid, as it shows them, written to CSV or XLSX.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QString>

#include <functional>

class QWidget;

namespace host {

class TQuendalDBgrid;

enum class GridExportFormat { Csv, Xlsx };

// The CSV separator that spreadsheets of the user's locale read: ";" where the decimal mark is ","
// (a comma there is part of a number), "," elsewhere.
QUENDAL_WIDGETS_EXPORT QChar LocaleCsvSeparator();

// Writes every row the grid shows, in its order (fetching the records not fetched yet), under a
// header of its column titles: CSV as UTF-8 with a byte order mark, fields separated by
// `csvSeparator` and quoted as RFC 4180 asks, lines ending in CR LF; XLSX with numbers as numbers.
// `progress` hears (rows written, rows) and may raise EAbort to stop. The file appears only once
// complete: a cancelled or failed export leaves no partial file. Exception when the file cannot be
// written or a record is being edited.
QUENDAL_WIDGETS_EXPORT void WriteGridFile(TQuendalDBgrid& grid, GridExportFormat format,
                                          const QString& fileName,
                                          const std::function<void(int done, int total)>& progress,
                                          QChar csvSeparator = u',');

// The window's export command: asks for the file (for CSV with either separator, the locale's
// offered first), writes it with progress and Cancel over `parent` and says where it went; false
// when the user gave up or cancelled.
QUENDAL_WIDGETS_EXPORT bool ExportGrid(TQuendalDBgrid& grid, GridExportFormat format,
                                       QWidget* parent);

} // namespace host
