// A report's layout as data: paper, bands and their objects, variables; read from JSON.
#pragma once

#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/ReportExpression.h"
#include "host/widgets/report/ReportText.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

// Every length is an integer in hundredths of a millimetre; object positions are relative to
// the top-left corner of their band.
namespace host {

enum class TfrxBandKind { PageHeader, Header, MasterData, Summary, PageFooter };

// How a memo's height follows its text: not at all, grown to fit it, or grown to fit it and
// then to the bottom of its band.
enum class TfrxStretchMode { None, ActualHeight, MaxHeight };

enum class TfrxObjectKind { Memo, Picture };

struct TfrxFrame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    int width = 26;
    QColor color = Qt::black;

    bool any() const { return left || top || right || bottom; }
};

struct TfrxObject {
    QString name;
    TfrxObjectKind kind = TfrxObjectKind::Memo;
    QRect bounds;

    // Memo: its text with [expressions], how it is drawn and how it grows.
    TfrxTextTemplate text;
    TfrxFont font;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QColor fill; // invalid: no background
    TfrxFrame frame;
    TfrxStretchMode stretch = TfrxStretchMode::None;
    // Moves down by as much as an object above it grows over it.
    bool shiftWhenOverlapped = false;

    // Picture: an image column of a report dataset, scaled into the bounds.
    QString dataSet;
    QString field;
    bool keepAspectRatio = true;
    bool center = true;
};

struct TfrxBand {
    QString name;
    TfrxBandKind kind = TfrxBandKind::Summary;
    int height = 0;
    // The band grows to hold its objects once they have grown.
    bool stretch = false;
    // Data band: the report dataset whose records it prints, one band each.
    QString dataSet;
    // Header: the data band above whose first record it prints.
    QString dataBand;
    QList<TfrxObject> objects;
};

struct TfrxVariable {
    QString category;
    QString name;
    QVariant value;
};

struct QUENDAL_WIDGETS_EXPORT TfrxReportDefinition {
    QString name;
    // The name an export's file gets unless the user chooses another (the report's name when
    // the definition gives none), without its extension.
    QString fileName;
    // The printer the report asks for; kDefaultPrinter is the one the user has chosen (at
    // first the system's default printer).
    QString printer = QString::fromLatin1(kDefaultPrinter);
    double previewZoom = 1.0;
    TfrxFont font;
    QSize paper{21000, 29700};
    QMargins margins{1000, 1000, 1000, 1000};
    QList<TfrxVariable> variables;
    // In print order: the page header and footer go on every page, the other bands flow.
    QList<TfrxBand> bands;

    static constexpr const char* kDefaultPrinter = "Por defecto";

    int printableWidth() const { return paper.width() - margins.left() - margins.right(); }
    const TfrxBand* band(TfrxBandKind kind) const;
    const TfrxBand* headerOf(const QString& dataBand) const;
};

// Reads a definition from its JSON text; an Exception names what is wrong with it.
QUENDAL_WIDGETS_EXPORT TfrxReportDefinition ReadReportDefinition(const QByteArray& json);

} // namespace host
