// Report text in hundredths of a millimetre: fonts sized in that unit, text broken into lines.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QFont>
#include <QList>
#include <QString>

namespace host {

struct TfrxFont {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;

    bool operator==(const TfrxFont&) const = default;
};

// The room between a memo's edges and its text.
constexpr int kTextPaddingX = 53;
constexpr int kTextPaddingY = 26;

// The font with one pixel to the hundredth of a millimetre and without hinting, so that text
// measures the same on the screen, the printer and in a PDF.
QUENDAL_WIDGETS_EXPORT QFont ReportFont(const TfrxFont& font);

struct TfrxTextLine {
    QString text;
    int width = 0;
};

struct TfrxTextBlock {
    QList<TfrxTextLine> lines;
    int lineHeight = 0;
    int ascent = 0;

    int height() const { return int(lines.size()) * lineHeight; }
};

// Breaks the text into lines no wider than `width`: at line breaks, between words, and inside
// a word that is wider than the whole line.
QUENDAL_WIDGETS_EXPORT TfrxTextBlock BreakText(const QString& text, const TfrxFont& font,
                                               int width);

} // namespace host
