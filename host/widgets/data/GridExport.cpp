/*
 * Writes the rows and visible columns of a grid to a CSV file or an Excel workbook, headed by the
 * column titles. ExportGrid is the interactive path: it asks for the file, opens a progress window
 * and hands over to WriteGridFile, which can also be called without any dialog. WriteGridFile
 * refuses a record in edit, has the calculated values filled in and then runs one of the two
 * writers on the partial name WriteComplete supplies. The writers read the cells through the
 * grid's model and report progress after each row. Failures travel as exceptions; ExportGrid turns
 * only EAbort into a plain false.
 */
#include "host/widgets/data/GridExport.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/DataSource.h"
#include "host/widgets/data/GridSortSearch.h"
#include "host/widgets/data/QuendalDBgrid.h"
#include "host/widgets/files/FileExport.h"
#include "host/widgets/files/XlsxBook.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace host {
namespace {

using Progress = std::function<void(int done, int total)>;

QStringList titles(const TQuendalDBgrid& grid) {
    QStringList result;
    for (int column = 0; column < grid.VisibleColumnCount(); ++column)
        result << grid.ColumnTitle(column);
    return result;
}

// Quotes a field only when it holds the separator, a quote or a line break, doubling the quotes
// inside: a"b becomes "a""b". With a semicolon as separator, 1,5 stays bare; with a comma it is
// quoted.
QString csvField(const QString& text, QChar separator) {
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\r') &&
        !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void writeCsv(const TQuendalDBgrid& grid, const QString& fileName, const Progress& progress,
              QChar separator) {
    QFile file(fileName);
    // Opened without QIODevice::Text, so the \r\n written below is not translated again on
    // Windows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, file.errorString()));
    const auto line = [&file, separator](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field, separator);
        file.write((quoted.join(separator) + QStringLiteral("\r\n")).toUtf8());
    };
    // The UTF-8 byte order mark has to be the first bytes of the file; without it Excel may read
    // accented letters in the local code page.
    file.write("\xEF\xBB\xBF");
    line(titles(grid));
    const QAbstractItemModel* shown = grid.model();
    const int rows = shown->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStringList fields;
        // The default role gives the text as displayed, so numbers and dates keep the grid's
        // formatting, unlike in the workbook.
        for (int column = 0; column < shown->columnCount(); ++column)
            fields << shown->index(row, column).data().toString();
        line(fields);
        if (progress)
            progress(row + 1, rows);
    }
    // QFile buffers what it writes, so a full disk may only show up when the buffer is flushed.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, file.errorString()));
}

void writeXlsx(const TQuendalDBgrid& grid, const QString& fileName, const Progress& progress) {
    XlsxBook workbook(fileName);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.book(), "Lista");
    lxw_format* bold = workbook_add_format(workbook.book());
    format_set_bold(bold);
    // libxlsxwriter reports failures by return code, so each cell written goes through this check.
    const auto check = [&workbook](lxw_error error) { workbook.check(error); };
    const QStringList header = titles(grid);
    for (int column = 0; column < header.size(); ++column) {
        check(worksheet_set_column_pixels(sheet, lxw_col_t(column), lxw_col_t(column),
                                          uint32_t(grid.ColumnWidth(column)), nullptr));
        check(worksheet_write_string(sheet, 0, lxw_col_t(column),
                                     header[column].toUtf8().constData(), bold));
    }
    const QAbstractItemModel* shown = grid.model();
    const int rows = shown->rowCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < shown->columnCount(); ++column) {
            const QModelIndex cell = shown->index(row, column);
            // The sort role supplies the value behind the displayed text, which lets numeric
            // columns arrive in Excel as numbers.
            const QVariant value = cell.data(gridSortRole);
            // Sheet row 0 holds the titles, so grid row 0 goes to sheet row 1.
            const auto at = lxw_row_t(row + 1);
            if (value.isNull())
                check(worksheet_write_blank(sheet, at, lxw_col_t(column), nullptr));
            else if (grid.ColumnNumeric(column))
                check(worksheet_write_number(sheet, at, lxw_col_t(column), value.toDouble(),
                                             nullptr));
            else
                check(worksheet_write_string(sheet, at, lxw_col_t(column),
                                             cell.data().toString().toUtf8().constData(), nullptr));
        }
        if (progress)
            progress(row + 1, rows);
    }
    // libxlsxwriter assembles the file on closing, so this comes after the last cell.
    workbook.close();
}

// The list is exported as stored: a record being edited is saved or cancelled first.
void checkNotEditing(const TQuendalDBgrid& grid) {
    // A grid without a data source or dataset passes, as does a closed dataset.
    const TDataSource* source = grid.DataSource();
    if (const TDataSet* data = source ? source->DataSet() : nullptr;
        data && data->State() != dsBrowse && data->State() != dsInactive)
        throw Exception(QStringLiteral("Guarde o cancele el registro que está editando antes de "
                                       "exportar la lista."));
}

} // namespace

// Where the decimal sign is a comma, as in 1,5, a semicolon keeps such numbers from needing
// quotes.
QChar LocaleCsvSeparator() {
    return QLocale().decimalPoint() == QLatin1String(",") ? u';' : u',';
}

void WriteGridFile(TQuendalDBgrid& grid, GridExportFormat format, const QString& fileName,
                   const Progress& progress, QChar csvSeparator) {
    checkNotEditing(grid);
    // Has to precede the writers, which take the row count and the cell values as they find them.
    grid.CalculateAllRecords();
    WriteComplete(fileName, [&](const QString& partial) {
        format == GridExportFormat::Csv ? writeCsv(grid, partial, progress, csvSeparator)
                                        : writeXlsx(grid, partial, progress);
    });
}

bool ExportGrid(TQuendalDBgrid& grid, GridExportFormat format, QWidget* parent) {
    // Said before the file is asked for, not after.
    checkNotEditing(grid);
    const bool csv = format == GridExportFormat::Csv;
    const QString caption = csv ? QStringLiteral("Exportar la lista a CSV")
                                : QStringLiteral("Exportar la lista a Excel");
    const QString suffix = csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
    const QString semicolons = QStringLiteral("Valores separados por punto y coma (*.csv)");
    const QString commas = QStringLiteral("Valores separados por comas (*.csv)");
    // The locale's own separator is listed first; the other remains available.
    const QString filters = !csv ? QStringLiteral("Libro de Excel (*.xlsx)")
                            : LocaleCsvSeparator() == u';'
                                ? semicolons + QStringLiteral(";;") + commas
                                : commas + QStringLiteral(";;") + semicolons;
    QString chosen;
    const QString file = AskExportFile(
        parent, caption, QDir(ExportFolder()).filePath(QStringLiteral("lista.") + suffix), filters,
        suffix, &chosen);
    if (file.isEmpty() || !MayReplaceFile(file))
        return false;
    ExportProgress window(caption, parent);
    try {
        // The separator follows from comparing the chosen filter with the exact text offered
        // above; any other filter means a comma, which the workbook writer never receives.
        WriteGridFile(
            grid, format, file, [&window](int done, int total) { window.step(done, total); },
            chosen == semicolons ? u';' : u',');
    } catch (const EAbort&) {
        return false;
    }
    MessageDlg(
        QStringLiteral("La lista se exportó al archivo:\n%1").arg(QDir::toNativeSeparators(file)),
        MsgType::Information, OK);
    return true;
}

} // namespace host
