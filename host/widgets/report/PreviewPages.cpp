/*
 * Answers a view's requests for the rows of a page list, either as text lines or as small
 * drawings, reading text and pages from the report each time. The row count is the model's own
 * copy, changed only by Refresh, so views learn of new pages through the insert and reset signals.
 * Drawings are made on request and cached by page index.
 */
#include "host/widgets/report/PreviewPages.h"

#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportPainter.h"

#include <QPainter>

namespace host {

TfrxPageListModel::TfrxPageListModel(const TfrxReport& report, Kind kind, QObject* parent)
    : QAbstractListModel(parent), report_(report), kind_(kind) {}

int TfrxPageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : pages_;
}

QVariant TfrxPageListModel::data(const QModelIndex& index, int role) const {
    // Rows are checked against the announced count, not against the report, which may already hold
    // more pages.
    if (!index.isValid() || index.row() >= pages_)
        return {};
    const int page = index.row();
    if (role == Qt::DisplayRole) {
        if (kind_ == Kind::Thumbnails)
            return QString::number(page + 1);
        // The outline text is substituted last, so a "%1" inside it is not taken for a
        // placeholder.
        const QString& outline = report_.PreparedPages().pages.at(page).outline;
        return outline.isEmpty() ? QStringLiteral("Página %1").arg(page + 1)
                                 : QStringLiteral("Página %1: %2").arg(page + 1).arg(outline);
    }
    if (role == Qt::DecorationRole && kind_ == Kind::Thumbnails)
        return thumbnail(page);
    if (role == Qt::ToolTipRole)
        return report_.PreparedPages().pages.at(page).outline;
    return {};
}

void TfrxPageListModel::Refresh(int pages, bool replaced) {
    // Cached drawings are keyed by page index, so they are dropped when an index may now mean
    // another page. Appended pages leave them valid.
    if (replaced || pages < pages_) {
        beginResetModel();
        pages_ = pages;
        thumbnails_.clear();
        endResetModel();
    } else if (pages > pages_) {
        // The row range is inclusive: growing from 3 to 5 pages announces rows 3 and 4.
        beginInsertRows({}, pages_, pages - 1);
        pages_ = pages;
        endInsertRows();
    }
}

QPixmap TfrxPageListModel::thumbnail(int page) const {
    if (const QPixmap* known = thumbnails_.object(page))
        return *known;
    const QSize paper = report_.PreparedPages().paper;
    // Width is fixed and height follows the paper: 2100 by 2970 gives 110 by 155.
    const double scale = double(kThumbnailWidth) / paper.width();
    QPixmap image(kThumbnailWidth, int(paper.height() * scale));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        PaintReportPage(painter, report_.PreparedPages().pages.at(page));
        // The frame is drawn in thumbnail pixels; the right and bottom edges move in by one to
        // stay inside the image.
        painter.resetTransform();
        painter.setPen(Qt::gray);
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    // The cache owns its copy and may delete it at a later insert, so the local image is returned.
    thumbnails_.insert(page, new QPixmap(image));
    return image;
}

} // namespace host
