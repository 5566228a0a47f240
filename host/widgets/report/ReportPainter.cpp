/*
 * Paints prepared pages, either one page on a painter that the caller has set up or a run of pages
 * on a paged device. Both ways go through ItemPainter, which draws the display items in list order
 * and remembers the last pen and font. For a device, TfrxPageWriter sets the paper and scale once
 * and keeps one item painter and one picture cache for all its pages. Its calls go in order:
 * construct, Page for each page, then Finish.
 */
#include "host/widgets/report/ReportPainter.h"

#include "host/core/Exceptions.h"
#include "host/widgets/report/ReportText.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>
#include <optional>

namespace host {

namespace {

// Merges the lambdas into one overload set, from which std::visit picks by the type of the item's
// content. A new content type without a lambda that accepts it does not compile.
template <class... Painters> struct Overloaded : Painters... { using Painters::operator()...; };

// Each picture as a JPEG of the quality shows it, made once however many pages show it, so
// that the device also stores it once.
class JpegPictures {
public:
    explicit JpegPictures(int quality) : quality_(quality) {}

    // The key is the image's cache key, which copies sharing the same data have in common. The
    // reference may point into the hash, where a later insertion can move it, so the picture has
    // to be drawn before the next one is asked for.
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

// Paints display items, telling the painter a pen or a font only when it changes and clipping
// only the texts that reach out of their boxes: every state change is work on the screen and
// bytes in a PDF.
class ItemPainter {
public:
    // pen_ starts as NoPen, so the black pen set here always reaches the painter. Without it,
    // black text coming first would find its colour already matching and be drawn with no pen.
    ItemPainter(QPainter& painter, PictureSource pictureOf)
        : painter_(painter), pictureOf_(std::move(pictureOf)) {
        painter_.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                QPainter::SmoothPixmapTransform);
        painter_.setBrush(Qt::NoBrush);
        pen(QPen(Qt::black));
    }

    // Later items cover earlier ones, so the order of the list matters.
    void paint(const TfrxPreparedPage& page) {
        for (const TfrxDisplayItem& item : page.items) {
            const QRectF box(item.rect);
            std::visit(Overloaded{
                           [&](const TfrxFillItem& fill) { painter_.fillRect(box, fill.color); },
                           [&](const TfrxPictureItem& picture) {
                               painter_.drawImage(QRectF(picture.target),
                                                  pictureOf_(picture.image));
                           },
                           [&](const TfrxTextItem& text) { paintText(box, text); },
                           [&](const TfrxFrameItem& frame) { paintFrame(box, frame.frame); },
                       },
                       item.content);
        }
    }

private:
    void paintText(const QRectF& box, const TfrxTextItem& text) {
        // Text takes only the pen's colour, so a frame's pen of that colour serves it too.
        if (pen_.color() != text.color)
            pen(QPen(text.color));
        // font_ is empty until the first text, which therefore always sets the painter's font.
        if (!font_ || !(*font_ == text.font)) {
            font_ = text.font;
            painter_.setFont(fonts_.Font(text.font));
        }
        // The pen and font are set before the save, so the restore brings back exactly what pen_
        // and font_ remember. Setting them after it would leave the two out of step with the
        // painter.
        if (text.clipped) {
            painter_.save();
            painter_.setClipRect(box, Qt::IntersectClip);
        }
        // The lines are already broken and placed; each point is the left end of a baseline, not
        // the top of the line.
        for (const TfrxPlacedLine& line : text.lines)
            painter_.drawText(QPointF(line.baseline), line.text);
        if (text.clipped)
            painter_.restore();
    }

    // A frame on all four sides is one rectangle, else a line for each side.
    void paintFrame(const QRectF& box, const TfrxFrame& frame) {
        // The square cap carries a line half its width past each end, 10 units for a width of 20,
        // so that sides drawn separately fill the corner where they meet. The miter join keeps the
        // corners of the full rectangle sharp.
        QPen framePen(frame.color, frame.width);
        framePen.setCapStyle(Qt::SquareCap);
        framePen.setJoinStyle(Qt::MiterJoin);
        pen(framePen);
        if (frame.left && frame.top && frame.right && frame.bottom) {
            painter_.drawRect(box);
            return;
        }
        if (frame.left)
            painter_.drawLine(QLineF(box.topLeft(), box.bottomLeft()));
        if (frame.top)
            painter_.drawLine(QLineF(box.topLeft(), box.topRight()));
        if (frame.right)
            painter_.drawLine(QLineF(box.topRight(), box.bottomRight()));
        if (frame.bottom)
            painter_.drawLine(QLineF(box.bottomLeft(), box.bottomRight()));
    }

    // Pen changes have to go through here; one made directly on the painter would leave pen_
    // stale, and a later pen that is needed could be skipped.
    void pen(const QPen& pen) {
        if (pen == pen_)
            return;
        pen_ = pen;
        painter_.setPen(pen);
    }

    QPainter& painter_;
    PictureSource pictureOf_;
    QPen pen_{Qt::NoPen};
    std::optional<TfrxFont> font_;
    TfrxTextBreaker fonts_;
};

} // namespace

// The save and restore give the caller back its hints, brush, pen and font. No scale is set here,
// so the painter must already map the page's units. The lambda spells out its reference return
// because it would otherwise return a copy.
void PaintReportPage(QPainter& painter, const TfrxPreparedPage& page) {
    painter.save();
    ItemPainter(painter, [](const QImage& image) -> const QImage& { return image; }).paint(page);
    painter.restore();
}

// The items refer to the painter and the pictures, so they are declared after both and destroyed
// before them.
struct TfrxPageWriter::State {
    State(QPagedPaintDevice& device, int pictureQuality)
        : device(device), pictures(pictureQuality) {}

    QPagedPaintDevice& device;
    QPainter painter;
    JpegPictures pictures;
    std::optional<ItemPainter> items;
    int pages = 0;
};

TfrxPageWriter::TfrxPageWriter(QPagedPaintDevice& device, const TfrxPreparedReport& report,
                               int pictureQuality)
    : state_(std::make_unique<State>(device, pictureQuality)) {
    // The paper is in hundredths of a millimetre: 29700 by 21000 becomes 297 by 210 mm. As that is
    // wider than high, it is passed as a 210 by 297 page turned to landscape, since QPageLayout
    // swaps the sides itself. The exact match keeps an unusual size from being replaced by a
    // standard one nearby.
    const QSizeF paper(report.paper.width() / 100.0, report.paper.height() / 100.0);
    const bool landscape = paper.width() > paper.height();
    device.setPageLayout(
        QPageLayout(QPageSize(landscape ? paper.transposed() : paper, QPageSize::Millimeter,
                              QString(), QPageSize::ExactMatch),
                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    // Painting begins after the layout is set, so the first page already has the right paper. An
    // inch is 2540 page units, so at 1200 dots per inch the scale below is 1200 / 2540, about 0.47
    // dots per unit.
    QPainter& painter = state_->painter;
    if (!painter.begin(&device))
        throw Exception(QStringLiteral("No se pudo iniciar la impresión del reporte"));
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // The painter keeps its scale, pen and font from page to page.
    painter.scale(device.logicalDpiX() / 2540.0, device.logicalDpiY() / 2540.0);
    // Made only once the painter is active, because its constructor sets hints and a pen. The
    // std::ref keeps the cache in the state instead of copying it into the function object.
    state_->items.emplace(painter, std::ref(state_->pictures));
}

// Defined here, where State is a complete type, as the unique_ptr needs to delete it.
TfrxPageWriter::~TfrxPageWriter() = default;

void TfrxPageWriter::Page(const TfrxPreparedPage& page) {
    // Beginning the painter already opened the first page, so a new one is started only from the
    // second call on.
    if (state_->pages++ > 0)
        state_->device.newPage();
    state_->items->paint(page);
}

// Reports a failure to end the painting. When an exception skips this call, the painter's
// destructor ends it without reporting anything.
void TfrxPageWriter::Finish() {
    if (!state_->painter.end())
        throw Exception(QStringLiteral("No se pudo terminar la impresión del reporte"));
}

// Both bounds are zero-based and inclusive, and must be valid page indexes: 2 to 4 writes three
// pages and reports 1, 2 and 3 of 3. Progress comes after each page, and an exception from it
// leaves before Finish.
void WriteReportPages(QPagedPaintDevice& device, const TfrxPreparedReport& report, int first,
                      int last, const TfrxProgress& progress) {
    TfrxPageWriter writer(device, report);
    const int total = last - first + 1;
    for (int page = first; page <= last; ++page) {
        writer.Page(report.pages.at(page));
        if (progress)
            progress(page - first + 1, total);
    }
    writer.Finish();
}

} // namespace host
