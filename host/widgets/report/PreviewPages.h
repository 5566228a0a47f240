// The page lists beside the preview: the outline (what each page begins with) and thumbnails.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>

namespace host {

class TfrxReport;

class TfrxPageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Outline, Thumbnails };

    TfrxPageListModel(const TfrxReport& report, Kind kind, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Follows the report: new pages are added, other pages (a report opened from a file) start
    // the list again.
    void Refresh(int pages, bool replaced);

    static constexpr int kThumbnailWidth = 110;

private:
    QPixmap thumbnail(int page) const;

    const TfrxReport& report_;
    Kind kind_;
    int pages_ = 0;
    // Drawn when first shown; a long report keeps only the recent ones.
    mutable QCache<int, QPixmap> thumbnails_{400};
};

} // namespace host
