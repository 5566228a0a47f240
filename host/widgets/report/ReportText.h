// Report text in hundredths of a millimetre: fonts sized in that unit, text broken into lines.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QFont>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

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

// Breaks texts into lines, keeping what it has learnt of each font: its metrics, and the
// advances of the characters it has seen, so that a text that fits on one line (most of them)
// is measured once and never laid out.
class QUENDAL_WIDGETS_EXPORT TfrxTextBreaker {
public:
    TfrxTextBreaker();
    ~TfrxTextBreaker();
    TfrxTextBreaker(const TfrxTextBreaker&) = delete;
    TfrxTextBreaker& operator=(const TfrxTextBreaker&) = delete;

    // Breaks the text into lines no wider than `width`: at line breaks, between words, and
    // inside a word that is wider than the whole line. Without `measure` a text that fits on
    // one line gets the width of its characters' advances (an upper bound) instead of its
    // shaped width, which only the placing of lines needs.
    TfrxTextBlock Break(const QString& text, const TfrxFont& font, int width, bool measure = true);

    // The font as ReportFont makes it, made once.
    const QFont& Font(const TfrxFont& font);

private:
    struct Face;
    Face& face(const TfrxFont& font);

    std::vector<std::unique_ptr<Face>> faces_;
};

} // namespace host
