/*
 * Draws a table of report rows straight onto PDF pages with QPainter, placing everything in
 * hundredths of a millimetre. The painter is scaled once, and the rows are then walked with a
 * running height: starting a page draws the heading and resets that height, drawing a row moves it
 * down, and finishing a page adds the footer. A page has to be finished before the next is
 * started, since the writer cannot go back to it. The number of pages drawn is returned.
 */
#include "PlainPdf.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTime>

#include <cmath>

namespace bench {

namespace {

// Hundredths of a millimetre, as the report's layout has them.
constexpr int kMargin = 1000;
constexpr int kPaperWidth = 22000;
constexpr int kPaperHeight = 27940;
constexpr int kHeaderHeight = 2500;
constexpr int kRowHeight = 500;
// 27940 - 1000 - 400 = 26540; rows must end at or above this height.
constexpr int kFooterTop = kPaperHeight - kMargin - 400;
constexpr int kPadX = 53;
constexpr int kPadY = 26;
// Five edges bound four columns, measured from the left margin: the second runs from 3000 to 12000
// and is 90 mm wide.
constexpr int kColumns[] = {0, 3000, 12000, 18000, 20000};

// The metrics are kept with the font, so that they are not built anew for each text.
struct Style {
    QFont font;
    QFontMetricsF metrics;
    double ascent;
    double height;
};

// The painter's unit is a hundredth of a millimetre, so the size is set in pixels of that unit: 10
// points are 10 * 2540 / 72, rounded to 353.
Style style(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(int(std::lround(points * 2540.0 / 72.0)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    return {font, metrics, std::round(metrics.ascent()), std::ceil(metrics.lineSpacing())};
}

class PlainPage {
public:
    explicit PlainPage(QPainter& painter) : painter_(painter) {}

    // The box only places the text, which is neither wrapped nor clipped. An empty alignment means
    // left and top, with the padding.
    void text(const Style& style, const QString& text, QRectF box, Qt::Alignment alignment) {
        if (painter_.font() != style.font)
            painter_.setFont(style.font);
        const double width = style.metrics.horizontalAdvance(text);
        double x = box.x() + kPadX;
        if (alignment & Qt::AlignHCenter)
            x = box.x() + (box.width() - width) / 2;
        else if (alignment & Qt::AlignRight)
            x = box.right() - kPadX - width;
        double y = box.y() + kPadY;
        if (alignment & Qt::AlignVCenter)
            y = box.y() + (box.height() - style.height) / 2;
        // drawText takes the baseline, hence the ascent added to the top of the line.
        painter_.drawText(QPointF(std::round(x), std::round(y) + style.ascent), text);
    }

private:
    QPainter& painter_;
};

} // namespace

int writePlainPdf(const QString& fileName, const ReportCompany& company,
                  const std::vector<ReportRow>& rows, const QString& user) {
    QPdfWriter writer(fileName);
    // No margins, so the origin is the corner of the paper and kMargin is added by hand.
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(220, 279.4), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    // At 1200 dots an inch, 2540 units come to 1200 dots, which is one inch.
    painter.scale(writer.logicalDpiX() / 2540.0, writer.logicalDpiY() / 2540.0);
    PlainPage page(painter);
    const Style title = style(10, true);
    const Style small = style(8, true);
    const Style tiny = style(6, true);
    const Style cell = style(9, false);
    const Style plain = style(10, false);
    const Style footer = style(8, false);
    // Date and time are read once, so all pages show the same.
    const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Fitted into 4000 by 2500 with its proportions kept: a square logo becomes 2500 by 2500 and
    // is drawn 750 from the left of its area.
    const QSize logo = company.logo.size().scaled(4000, 2500, Qt::KeepAspectRatio);
    const QColor header(151, 189, 253);
    painter.setPen(QPen(Qt::black, 26));

    int pages = 0;
    int y = 0;
    const auto startPage = [&] {
        // The writer begins with a page already open, so only later ones are asked for. The
        // increment comes first, so the number printed below counts from 1.
        if (pages++ > 0)
            writer.newPage();
        painter.drawImage(QRectF(kMargin + (4000 - logo.width()) / 2,
                                 kMargin + (2500 - logo.height()) / 2, logo.width(), logo.height()),
                          company.logo);
        page.text(title, company.name, QRectF(kMargin + 4000, kMargin + 300, 12000, 500), {});
        page.text(small, QStringLiteral("NIT: ") + company.nit,
                  QRectF(kMargin + 11000, kMargin + 800, 5000, 400), {});
        page.text(small, QStringLiteral("Reclutamiento - Reportes"),
                  QRectF(kMargin + 4000, kMargin + 1197, 12000, 400), {});
        page.text(small, QStringLiteral("Descripción de Tallas de Postulantes"),
                  QRectF(kMargin + 4000, kMargin + 1597, 12000, 400), {});
        page.text(tiny, QStringLiteral("Página: %1").arg(pages),
                  QRectF(kMargin + 17000, kMargin + 800, 2600, 400), Qt::AlignVCenter);
        page.text(tiny, QStringLiteral("Fecha: ") + date,
                  QRectF(kMargin + 17000, kMargin + 1200, 2600, 400), Qt::AlignVCenter);
        page.text(tiny, QStringLiteral("Hora: ") + time,
                  QRectF(kMargin + 17000, kMargin + 1600, 2600, 400), Qt::AlignVCenter);
        y = kMargin + kHeaderHeight;
    };
    const auto finishPage = [&] {
        page.text(footer, QStringLiteral("Quendal: QRlEmtal"),
                  QRectF(kMargin, kFooterTop, 4000, 400), Qt::AlignRight);
        page.text(footer, QStringLiteral("Usuario: ") + user,
                  QRectF(kMargin + 6000, kFooterTop, 5000, 400), {});
    };
    const auto rowOf = [&](const Style& style, const QString(&texts)[4], const QColor& fill) {
        for (int column = 0; column < 4; ++column) {
            const QRectF box(kMargin + kColumns[column], y, kColumns[column + 1] - kColumns[column],
                             kRowHeight);
            // Filled before the outline is drawn, or the fill would cover the inner half of the
            // border. An invalid colour means no fill.
            if (fill.isValid())
                painter.fillRect(box, fill);
            painter.drawRect(box);
            page.text(style, texts[column], box, Qt::AlignCenter);
        }
        y += kRowHeight;
    };

    startPage();
    const QString titles[4] = {QStringLiteral("Identificación"), QStringLiteral("Postulante"),
                               QStringLiteral("Prenda"), QStringLiteral("Talla")};
    // The column titles are drawn here only, so later pages go from the heading straight to the
    // rows.
    rowOf(title, titles, header);
    for (const ReportRow& row : rows) {
        // The first page has room for 45 rows, from 4000 down to 26500; a later one starts at 3500
        // and takes 46.
        if (y + kRowHeight > kFooterTop) {
            finishPage();
            startPage();
        }
        const QString texts[4] = {QString::number(row.applicant, 'f', 0), row.name, row.garment,
                                  row.size};
        rowOf(cell, texts, QColor());
    }
    // The count needs a gap of 1000 and a line of 500. After 42 rows on the first page it ends at
    // 26500 and fits; after 43 it moves to a new page.
    if (y + 1500 > kFooterTop) {
        finishPage();
        startPage();
    }
    page.text(title, QStringLiteral("Número de Registros:"),
              QRectF(kMargin + 14000, y + 1000, 4000, 500), {});
    page.text(plain, QString::number(rows.size()), QRectF(kMargin + 18000, y + 1000, 2000, 500),
              {});
    finishPage();
    // Ending the painter completes the document, so the file can be read once this returns.
    painter.end();
    return pages;
}

} // namespace bench
