#include "host/widgets/report/ReportPainter.h"

#include "host/core/Exceptions.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>

namespace host {

namespace {

template <class... Painters> struct Overloaded : Painters... { using Painters::operator()...; };

void paintFrame(QPainter& painter, const QRectF& box, const TfrxFrame& frame) {
    QPen pen(frame.color, frame.width);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (frame.left)
        painter.drawLine(QLineF(box.topLeft(), box.bottomLeft()));
    if (frame.top)
        painter.drawLine(QLineF(box.topLeft(), box.topRight()));
    if (frame.right)
        painter.drawLine(QLineF(box.topRight(), box.bottomRight()));
    if (frame.bottom)
        painter.drawLine(QLineF(box.bottomLeft(), box.bottomRight()));
}

// Each picture as a JPEG of the quality shows it, made once however many pages show it, so
// that the device also stores it once.
class JpegPictures {
public:
    explicit JpegPictures(int quality) : quality_(quality) {}

    const QImage& operator()(const QImage& image) {
        if (quality_ >= 100)
            return image;
        auto known = pictures_.find(image.cacheKey());
        if (known == pictures_.end()) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", quality_);
            known = pictures_.insert(image.cacheKey(), QImage::fromData(bytes, "JPEG"));
        }
        return *known;
    }

private:
    int quality_;
    QHash<qint64, QImage> pictures_;
};

using PictureSource = std::function<const QImage&(const QImage&)>;

void paintPage(QPainter& painter, const TfrxPreparedPage& page, const PictureSource& pictureOf) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    for (const TfrxDisplayItem& item : page.items) {
        const QRectF box(item.rect);
        std::visit(Overloaded{
                       [&](const TfrxFillItem& fill) { painter.fillRect(box, fill.color); },
                       [&](const TfrxPictureItem& picture) {
                           painter.drawImage(QRectF(picture.target), pictureOf(picture.image));
                       },
                       [&](const TfrxTextItem& text) {
                           painter.save();
                           painter.setClipRect(box, Qt::IntersectClip);
                           painter.setPen(text.color);
                           painter.setFont(ReportFont(text.font));
                           for (const TfrxPlacedLine& line : text.lines)
                               painter.drawText(QPointF(line.baseline), line.text);
                           painter.restore();
                       },
                       [&](const TfrxFrameItem& frame) { paintFrame(painter, box, frame.frame); },
                   },
                   item.content);
    }
    painter.restore();
}

} // namespace

void PaintReportPage(QPainter& painter, const TfrxPreparedPage& page) {
    paintPage(painter, page, [](const QImage& image) -> const QImage& { return image; });
}

void WriteReportPages(QPagedPaintDevice& device, const TfrxPreparedReport& report, int first,
                      int last, const TfrxProgress& progress, int pictureQuality) {
    const QSizeF paper(report.paper.width() / 100.0, report.paper.height() / 100.0);
    const bool landscape = paper.width() > paper.height();
    device.setPageLayout(
        QPageLayout(QPageSize(landscape ? paper.transposed() : paper, QPageSize::Millimeter,
                              QString(), QPageSize::ExactMatch),
                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(QStringLiteral("No se pudo iniciar la impresión del reporte"));
    painter.setRenderHint(QPainter::LosslessImageRendering);
    JpegPictures pictures(pictureQuality);
    const double scaleX = device.logicalDpiX() / 2540.0;
    const double scaleY = device.logicalDpiY() / 2540.0;
    const int total = last - first + 1;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        painter.save();
        painter.scale(scaleX, scaleY);
        paintPage(painter, report.pages.at(page), std::ref(pictures));
        painter.restore();
        if (progress)
            progress(page - first + 1, total);
    }
    if (!painter.end())
        throw Exception(QStringLiteral("No se pudo terminar la impresión del reporte"));
}

} // namespace host
