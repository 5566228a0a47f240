// A report laid out once: the display list of every page and the logical rows for the exports.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/ReportDefinition.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include <variant>

// Positions are in hundredths of a millimetre from the top-left corner of the paper.
namespace host {

struct TfrxFillItem {
    QColor color;
};

struct TfrxFrameItem {
    TfrxFrame frame;
};

struct TfrxPlacedLine {
    QPoint baseline; // where the line's text starts, on its baseline
    QString text;
};

struct TfrxTextItem {
    QString text;
    TfrxFont font;
    QColor color;
    QList<TfrxPlacedLine> lines;
    // Some of it lies outside the item's box, which clips it.
    bool clipped = false;
};

struct TfrxPictureItem {
    QImage image;
    QRect target; // where the image goes: inside the item's box, proportions kept
};

// One thing to draw, in drawing order; the rect is the box of the object that made it.
struct TfrxDisplayItem {
    QString band;
    QString object;
    QRect rect;
    std::variant<TfrxFillItem, TfrxPictureItem, TfrxTextItem, TfrxFrameItem> content;

    const TfrxTextItem* text() const { return std::get_if<TfrxTextItem>(&content); }
    const TfrxPictureItem* picture() const { return std::get_if<TfrxPictureItem>(&content); }
};

struct TfrxPreparedPage {
    QList<TfrxDisplayItem> items;
    // What the page begins with: the texts of its first record, else of its first band.
    QString outline;
};

// A memo of a printed band as the spreadsheet and document exports see it.
struct TfrxLogicalCell {
    QString object;
    int left = 0; // from the band's left edge
    int width = 0;
    QString text;
    // The value of a memo made of one expression (a number stays a number); else null.
    QVariant value;
    TfrxFont font;
    QColor color;
    QColor fill;
    Qt::Alignment alignment;
    bool framed = false;
};

// What a cell looks like in a spreadsheet or a document: the same look, the same format.
struct QUENDAL_WIDGETS_EXPORT TfrxCellLook {
    TfrxFont font;
    QRgb color = 0;
    QRgb fill = 0;
    bool filled = false;
    bool framed = false;
    int alignment = 0;

    static TfrxCellLook of(const TfrxLogicalCell& cell);
    bool operator==(const TfrxCellLook&) const = default;
};

QUENDAL_WIDGETS_EXPORT size_t qHash(const TfrxCellLook& look, size_t seed = 0);

// The memos of a band that stand at the same height, left to right.
struct TfrxLogicalLine {
    int top = 0;
    int height = 0;
    QList<TfrxLogicalCell> cells;
};

struct TfrxLogicalPicture {
    QString object;
    QImage image;
    QRect box;    // in the band
    QRect target; // in the band, proportions kept
};

// One printed band: the page header once, the footer once, every other band as printed.
struct TfrxLogicalBand {
    QString name;
    TfrxBandKind kind = TfrxBandKind::Summary;
    int height = 0;
    QList<TfrxLogicalLine> lines;
    QList<TfrxLogicalPicture> pictures;
};

struct QUENDAL_WIDGETS_EXPORT TfrxPreparedReport {
    QString name;
    QString fileName; // what an export's file is called unless the user says otherwise
    QSize paper;
    QMargins margins;
    QList<TfrxPreparedPage> pages;
    QList<TfrxLogicalBand> bands;
    // The column edges of the exports, from the left edge of the bands: the cells of the
    // first data band (the whole width when there is none).
    QList<int> columns;

    // The export column that a left edge falls in.
    int columnAt(int left) const;
    int columnCount() const { return int(columns.size()) - 1; }
    // A line's cells, one to a column, into a list the caller keeps from line to line: an
    // empty cell where the line has none, the texts joined by a blank where it has more than
    // one.
    void cellsByColumn(const TfrxLogicalLine& line, QList<TfrxLogicalCell>& cells) const;
};

} // namespace host
