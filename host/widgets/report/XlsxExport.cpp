/*
 * Lays a report out on one worksheet in a single pass over its logical bands. Write sets the
 * column widths from the edges in the source's head, then has the source hand over band after
 * band; a running row counter gives each line the next row. Cells take their look from Formats,
 * which keeps the formats already made, and pictures hang on the first row of their band.
 * Positions come in hundredths of a millimetre and become pixels or points just before they reach
 * libxlsxwriter.
 */
#include "host/widgets/report/XlsxExport.h"

#include "host/widgets/files/XlsxBook.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// An inch is 2540 hundredths of a millimetre and 96 pixels here. The fraction is kept, so that the
// caller decides how to round.
double pixels(int hundredths) {
    return hundredths / 2540.0 * 96.0;
}
double points(int hundredths) {
    return hundredths / 2540.0 * 72.0;
}
lxw_color_t rgb(const QColor& color) {
    return lxw_color_t(color.rgb() & 0xFFFFFF);
}

// Values of other types, unsigned integers and dates among them, go into the sheet as the cell's
// text.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Where a picture goes in the sheet. Its band's texts land in whole columns, so one that stands
// right of the picture but in a column that begins under it would be covered: the picture
// shrinks, its proportions kept and centred, to end where the first such column begins (a
// pixel short of it, as the sheet rounds column widths to whole pixels).
constexpr int kOnePixel = 27;
QRect besideTexts(const TfrxPreparedReport& report, const TfrxLogicalBand& band,
                  const TfrxLogicalPicture& picture) {
    const QRect& box = picture.box;
    int limit = box.x() + box.width();
    for (const TfrxLogicalLine& line : band.lines)
        for (const TfrxLogicalCell& cell : line.cells) {
            const int start = report.columns[report.columnAt(cell.left)];
            // A column that begins at or left of the picture gives no edge to shrink to, so it is
            // passed over. With a picture from 0 to 3000 and a text at 3100 whose column begins at
            // 2500, the limit falls to 2500 - 27 = 2473.
            if (cell.left >= box.x() && start > box.x() && start < limit)
                limit = std::min(limit, start - kOnePixel);
        }
    const QRect room(box.x(), box.y(), limit - box.x(), box.height());
    if (room.contains(picture.target))
        return picture.target;
    // A target of 3000 by 1000 in a room of 2473 by 1000 becomes 2473 by 824, set 88 below the top
    // of the room.
    const QSize size = picture.target.size().scaled(room.size(), Qt::KeepAspectRatio);
    return QRect(room.x() + (room.width() - size.width()) / 2,
                 room.y() + (room.height() - size.height()) / 2, size.width(), size.height());
}

// One workbook format per look of a cell, made when first needed; the workbook owns them.
class Formats {
public:
    explicit Formats(lxw_workbook* book) : book_(book) {}

    lxw_format* of(const TfrxLogicalCell& cell) {
        const TfrxCellLook key = TfrxCellLook::of(cell);
        if (lxw_format* known = formats_.value(key))
            return known;
        lxw_format* format = workbook_add_format(book_);
        const QByteArray family = cell.font.family.toUtf8();
        format_set_font_name(format, family.constData());
        format_set_font_size(format, cell.font.size);
        if (cell.font.bold)
            format_set_bold(format);
        if (cell.font.italic)
            format_set_italic(format);
        format_set_font_color(format, rgb(cell.color));
        if (cell.fill.isValid()) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, rgb(cell.fill));
        }
        if (cell.framed)
            format_set_border(format, LXW_BORDER_THIN);
        // Centre is tested first, then right or bottom; a cell with none of these flags stands
        // left and top.
        format_set_align(format, cell.alignment & Qt::AlignHCenter ? LXW_ALIGN_CENTER
                                 : cell.alignment & Qt::AlignRight ? LXW_ALIGN_RIGHT
                                                                   : LXW_ALIGN_LEFT);
        format_set_align(format, cell.alignment & Qt::AlignVCenter  ? LXW_ALIGN_VERTICAL_CENTER
                                 : cell.alignment & Qt::AlignBottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                                                    : LXW_ALIGN_VERTICAL_TOP);
        // Excel shows the line breaks inside a text only when wrapping is on.
        format_set_text_wrap(format);
        formats_.insert(key, format);
        return format;
    }

private:
    lxw_workbook* book_;
    QHash<TfrxCellLook, lxw_format*> formats_;
};

} // namespace

TfrxXLSXExport::TfrxXLSXExport(QObject* owner) : TfrxOfficeExport(owner) {}

QString TfrxXLSXExport::Description() const {
    return QStringLiteral("Exportar a Excel");
}
QString TfrxXLSXExport::FileFilter() const {
    return QStringLiteral("Libro de Excel (*.xlsx)");
}
QString TfrxXLSXExport::DefaultExtension() const {
    return QStringLiteral("xlsx");
}

void TfrxXLSXExport::Write(const TfrxReportSource& source, const QString& fileName,
                           const TfrxProgress& progress) {
    const TfrxPreparedReport& report = source.Head();
    XlsxBook workbook(fileName);
    lxw_workbook* book = workbook.book();
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Reporte");
    const auto check = [&workbook](lxw_error error) { workbook.check(error); };

    // `columns` holds edges, one more than there are columns: edges 0 and 2540 make a column of 96
    // pixels.
    for (int column = 0; column < report.columnCount(); ++column)
        check(worksheet_set_column_pixels(
            sheet, lxw_col_t(column), lxw_col_t(column),
            uint32_t(std::lround(pixels(report.columns[column + 1] - report.columns[column]))),
            nullptr));

    Formats formats(book);
    // The picture files must outlive the workbook until it is closed.
    QList<QByteArray> pictures;
    lxw_row_t row = 0;
    // A number goes in as its value, so that the sheet can calculate with it. An empty text still
    // gets a blank cell, which carries the fill and the frame. `row` is captured by reference, so
    // the cell lands in the current row.
    const auto writeCell = [&](int column, const TfrxLogicalCell& cell) {
        lxw_format* format = formats.of(cell);
        if (isNumber(cell.value))
            check(worksheet_write_number(sheet, row, lxw_col_t(column), cell.value.toDouble(),
                                         format));
        else if (cell.text.isEmpty())
            check(worksheet_write_blank(sheet, row, lxw_col_t(column), format));
        else
            check(worksheet_write_string(sheet, row, lxw_col_t(column),
                                         cell.text.toUtf8().constData(), format));
    };
    QList<TfrxLogicalCell> cells;
    source.Read(
        {},
        [&](const TfrxLogicalBand& band) {
            const lxw_row_t first = row;
            for (const TfrxLogicalLine& line : band.lines) {
                check(worksheet_set_row(sheet, row, points(line.height), nullptr));
                // Cells that fall in columns of their own are written as they are; cells that
                // share a column go through the joining of their texts.
                bool ownColumns = true;
                // Starting at -1 lets column 0 count as new. Columns 0, 2, 5 pass; 0, 2, 2 share a
                // column and 2, 0 run backwards, so both take the joining.
                int previous = -1;
                for (const TfrxLogicalCell& cell : line.cells) {
                    const int column = report.columnAt(cell.left);
                    ownColumns = ownColumns && column > previous;
                    previous = column;
                }
                if (ownColumns) {
                    for (const TfrxLogicalCell& cell : line.cells)
                        writeCell(report.columnAt(cell.left), cell);
                } else {
                    report.cellsByColumn(line, cells);
                    for (int column = 0; column < cells.size(); ++column)
                        if (!cells[column].object.isEmpty())
                            writeCell(column, cells[column]);
                }
                // In constant memory a row cannot be changed once a later one is begun, so its
                // height and cells come before this step.
                ++row;
            }
            // A band without lines still takes one row of its own height, so that its pictures
            // have a row to hang on and what follows keeps its distance.
            if (band.lines.isEmpty())
                check(worksheet_set_row(sheet, row++, points(band.height), nullptr));
            for (const TfrxLogicalPicture& picture : band.pictures) {
                const QImage& image = picture.image;
                // The list may move its QByteArrays as it grows, but not the bytes they own, so
                // the pointers given to the library for earlier pictures stay valid.
                pictures.append(EncodePicture(image));
                const QRect target = besideTexts(report, band, picture);
                const int column = report.columnAt(target.x());
                lxw_image_options placement{};
                // Offsets run from the column's left edge and the band's top, cut to whole pixels:
                // 508 past the edge is 19.2, so 19.
                placement.x_offset = int32_t(pixels(target.x() - report.columns[column]));
                placement.y_offset = int32_t(pixels(target.y()));
                // The scale is relative to the image's own pixels: 192 of them on a target 2540
                // wide give 96 / 192 = 0.5.
                placement.x_scale = pixels(target.width()) / image.width();
                placement.y_scale = pixels(target.height()) / image.height();
                check(worksheet_insert_image_buffer_opt(
                    sheet, first, lxw_col_t(column),
                    reinterpret_cast<const unsigned char*>(pictures.back().constData()),
                    size_t(pictures.back().size()), &placement));
            }
        },
        progress);
    workbook.close();
}

} // namespace host
