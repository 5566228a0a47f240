/*
 * Streams one worksheet from top to bottom and raises an exception if it cannot be saved. The cell
 * formats are created first, since every write refers to them; then come four header rows with the
 * logo, the column titles, one row per record, the count and the footer. The row index only ever
 * grows, because constant-memory mode flushes a row once a later one begins and cannot return to
 * it. Nothing is complete on disk until the workbook is closed at the end.
 */
#include "PlainXlsx.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QTime>

#include <xlsxwriter.h>

#include <stdexcept>

namespace bench {

namespace {

// Builds a format owned by the workbook, so callers never free it. LXW_COLOR_UNSET as fill leaves
// the background alone, and the pattern has to be solid for a background colour to show as a plain
// fill.
lxw_format* format(lxw_workbook* book, double size, bool bold, lxw_color_t fill, bool framed,
                   uint8_t align) {
    lxw_format* result = workbook_add_format(book);
    format_set_font_name(result, "Arial");
    format_set_font_size(result, size);
    if (bold)
        format_set_bold(result);
    format_set_font_color(result, 0x000000);
    if (fill != LXW_COLOR_UNSET) {
        format_set_pattern(result, LXW_PATTERN_SOLID);
        format_set_bg_color(result, fill);
    }
    if (framed)
        format_set_border(result, LXW_BORDER_THIN);
    format_set_align(result, align);
    // The library keeps horizontal and vertical alignment apart, so this second call adds to the
    // first instead of replacing it. Centred cells are centred both ways; left and right ones sit
    // at the top.
    format_set_align(result, align == LXW_ALIGN_CENTER ? LXW_ALIGN_VERTICAL_CENTER
                                                       : LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(result);
    return result;
}

// The UTF-8 bytes are a temporary that lives until the call returns, which is enough because the
// library takes its own copy. An empty value still leaves a blank cell with its format, so the
// frame stays unbroken.
void text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QString& value,
          lxw_format* style) {
    worksheet_write_string(sheet, row, column, value.toUtf8().constData(), style);
}

} // namespace

void writePlainXlsx(const QString& fileName, const ReportCompany& company,
                    const std::vector<ReportRow>& rows, const QString& user) {
    lxw_workbook_options options{};
    // Keeps only the current row in memory and writes strings inline instead of collecting them in
    // a shared table, so memory does not grow with the number of records.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(fileName).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Reporte");
    const uint32_t widths[] = {113, 340, 227, 76};
    for (lxw_col_t column = 0; column < 4; ++column)
        worksheet_set_column_pixels(sheet, column, column, widths[column], nullptr);
    lxw_format* title = format(book, 10, true, LXW_COLOR_UNSET, false, LXW_ALIGN_LEFT);
    lxw_format* small = format(book, 8, true, LXW_COLOR_UNSET, false, LXW_ALIGN_LEFT);
    lxw_format* tiny = format(book, 6, true, LXW_COLOR_UNSET, false, LXW_ALIGN_LEFT);
    lxw_format* head = format(book, 10, true, 0x97BDFD, true, LXW_ALIGN_CENTER);
    lxw_format* cell = format(book, 9, false, LXW_COLOR_UNSET, true, LXW_ALIGN_CENTER);
    lxw_format* plain = format(book, 10, false, LXW_COLOR_UNSET, false, LXW_ALIGN_LEFT);
    lxw_format* footer = format(book, 8, false, LXW_COLOR_UNSET, false, LXW_ALIGN_RIGHT);
    lxw_format* footerLeft = format(book, 8, false, LXW_COLOR_UNSET, false, LXW_ALIGN_LEFT);

    // Heights in points. The last one takes what the first three leave of 34.02 + 36.85 = 70.87:
    // 70.87 - 14.17 - 11.34 - 11.34 = 34.02.
    const double headerRows[] = {14.17, 11.34, 11.34, 34.02 - 14.17 - 2 * 11.34 + 36.85};
    // In constant memory the rows go out in order, each with its height first.
    worksheet_set_row(sheet, 0, headerRows[0], nullptr);
    text(sheet, 0, 1, company.name, title);
    worksheet_set_row(sheet, 1, headerRows[1], nullptr);
    text(sheet, 1, 1, QStringLiteral("NIT: ") + company.nit, small);
    text(sheet, 1, 2, QStringLiteral("Página: 1"), tiny);
    worksheet_set_row(sheet, 2, headerRows[2], nullptr);
    text(sheet, 2, 1, QStringLiteral("Reclutamiento - Reportes"), small);
    text(sheet, 2, 2, QStringLiteral("Fecha: ") + QDate::currentDate().toString("dd/MM/yyyy"),
         tiny);
    worksheet_set_row(sheet, 3, headerRows[3], nullptr);
    text(sheet, 3, 1, QStringLiteral("Descripción de Tallas de Postulantes"), small);
    text(sheet, 3, 2, QStringLiteral("Hora: ") + QTime::currentTime().toString("HH:mm:ss"), tiny);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    company.logo.save(&buffer, "PNG");
    // Images are kept apart from the cell data, so anchoring the logo to row 0 is still possible
    // after row 3 has begun.
    lxw_image_options placement{};
    placement.y_offset = 10;
    // Scales are relative to the logo's own size: 160 x 100 pixels gives 112 / 160 = 0.7 and 70 /
    // 100 = 0.7, which fits the 113-pixel first column.
    placement.x_scale = 112.0 / company.logo.width();
    placement.y_scale = 70.0 / company.logo.height();
    worksheet_insert_image_buffer_opt(sheet, 0, 0,
                                      reinterpret_cast<const unsigned char*>(png.constData()),
                                      size_t(png.size()), &placement);

    // Rows count from zero and 0 to 3 hold the header. With three records the titles are in row 4,
    // the records in 5 to 7, the count in 8 and the footer in 9; with none, the count follows the
    // titles directly.
    lxw_row_t row = 4;
    worksheet_set_row(sheet, row, 14.17, nullptr);
    const char* titles[] = {"Identificación", "Postulante", "Prenda", "Talla"};
    for (lxw_col_t column = 0; column < 4; ++column)
        worksheet_write_string(sheet, row, column, titles[column], head);
    for (const ReportRow& record : rows) {
        worksheet_set_row(sheet, ++row, 14.17, nullptr);
        worksheet_write_number(sheet, row, 0, record.applicant, cell);
        text(sheet, row, 1, record.name, cell);
        text(sheet, row, 2, record.garment, cell);
        text(sheet, row, 3, record.size, cell);
    }
    worksheet_set_row(sheet, ++row, 42.52, nullptr);
    text(sheet, row, 2, QStringLiteral("Número de Registros:"), title);
    worksheet_write_number(sheet, row, 3, double(rows.size()), plain);
    worksheet_set_row(sheet, ++row, 11.34, nullptr);
    text(sheet, row, 0, QStringLiteral("Quendal: QRlEmtal"), footer);
    text(sheet, row, 1, QStringLiteral("Usuario: ") + user, footerLeft);
    // Closing assembles the file and frees the workbook with its formats, also on failure, so none
    // of them may be used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("the baseline could not write its workbook");
}

} // namespace bench
