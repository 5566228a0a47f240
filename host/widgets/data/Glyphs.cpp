/*
 * Paints button icons and a logo with QPainter instead of loading image files. An icon request
 * picks an ink by glyph, then runs one drawing routine twice, in that ink and in grey, for the
 * normal and disabled modes. The glyph coordinates assume a 16 by 16 canvas, so kSize and the
 * numbers in the shapes have to change together; the logo has its own canvas.
 */
#include "host/widgets/data/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace host::glyphs {

namespace {

constexpr int kSize = 16;

// The triangle is 5 wide and 10 high, centred on y 8; x is its left edge whichever way it points.
QPainterPath triangle(bool pointsLeft, qreal x) {
    QPainterPath path;
    if (pointsLeft) {
        path.moveTo(x + 5, 3);
        path.lineTo(x, 8);
        path.lineTo(x + 5, 13);
    } else {
        path.moveTo(x, 3);
        path.lineTo(x + 5, 8);
        path.lineTo(x, 13);
    }
    path.closeSubpath();
    return path;
}

void draw(QPainter& painter, Glyph glyph, const QColor& ink) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(ink);
    // Shapes are filled without an outline unless a case says otherwise. Stroked glyphs set their
    // own pen, and clear the brush where it would fill the outline.
    painter.setPen(Qt::NoPen);
    const QPen line(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case Glyph::First:
        // The bar covers x 4 to 6 and the triangle 7 to 12, so the pair is centred on x 8; Last
        // mirrors it.
        painter.fillRect(QRectF(4, 3, 2, 10), ink);
        painter.drawPath(triangle(true, 7));
        break;
    case Glyph::Prior:
        painter.drawPath(triangle(true, 5));
        break;
    case Glyph::Next:
        painter.drawPath(triangle(false, 6));
        break;
    case Glyph::Last:
        painter.drawPath(triangle(false, 4));
        painter.fillRect(QRectF(10, 3, 2, 10), ink);
        break;
    case Glyph::Insert:
        painter.fillRect(QRectF(3, 7, 10, 2), ink);
        painter.fillRect(QRectF(7, 3, 2, 10), ink);
        break;
    case Glyph::Delete:
        painter.fillRect(QRectF(3, 7, 10, 2), ink);
        break;
    case Glyph::Edit: {
        QPainterPath path;
        path.moveTo(3, 11);
        path.lineTo(8, 4);
        path.lineTo(13, 11);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case Glyph::Post:
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case Glyph::Cancel:
        painter.setPen(line);
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Glyph::Refresh: {
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // starts at the top and runs 270 degrees by the left and bottom, leaving the upper right
        // quarter open for the arrow head.
        painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        QPainterPath head;
        head.moveTo(8, 0.5);
        head.lineTo(12, 3);
        head.lineTo(8, 5.5);
        head.closeSubpath();
        painter.drawPath(head);
        break;
    }
    case Glyph::Magnifier:
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10, 10), QPointF(13.5, 13.5));
        break;
    case Glyph::Note:
        painter.setPen(QPen(ink, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(3.5, 2.5, 9, 11));
        for (const qreal y : {5.5, 8.0, 10.5})
            painter.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    }
}

QPixmap pixmap(Glyph glyph, const QColor& ink) {
    QPixmap result(kSize, kSize);
    // A new QPixmap has undefined content, so it must be cleared before painting.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    draw(painter, glyph, ink);
    return result;
}

} // namespace

QIcon icon(Glyph glyph) {
    QIcon result;
    const QColor ink = glyph == Glyph::Delete || glyph == Glyph::Cancel ? QColor(160, 30, 30)
                       : glyph == Glyph::Post                           ? QColor(20, 120, 40)
                                                                        : QColor(30, 50, 110);
    result.addPixmap(pixmap(glyph, ink), QIcon::Normal);
    result.addPixmap(pixmap(glyph, QColor(160, 160, 160)), QIcon::Disabled);
    return result;
}

QPixmap logo() {
    QPixmap logo(60, 61);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4e, 0x79));
    painter.setPen(Qt::NoPen);
    // Disc and ring share the centre (30, 31): across, 6 + 48 / 2 and 17 + 26 / 2 both give 30.
    painter.drawEllipse(6, 7, 48, 48);
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(17, 18, 26, 26);
    painter.drawLine(34, 35, 45, 47);
    return logo;
}

} // namespace host::glyphs
