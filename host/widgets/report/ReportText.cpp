/*
 * Turns a text and a font into lines with widths, in units where one font pixel is a hundredth of
 * a millimetre. Break first tries a cheap path that adds up remembered character advances, and
 * runs a QTextLayout when that sum is unavailable or too wide. Both paths draw on one Face per
 * distinct font, which the breaker keeps until it is destroyed.
 */
#include "host/widgets/report/ReportText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <array>
#include <cmath>
#include <optional>

namespace host {

QFont ReportFont(const TfrxFont& font) {
    QFont result(font.family);
    // A 10 point font gives 10 * 2540 / 72 = 352.8, so 353 pixels. The lower bound of 1 is there
    // because Qt refuses a pixel size of zero or less.
    result.setPixelSize(std::max(1, int(std::lround(font.size * 2540.0 / 72.0))));
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

// A font with its metrics and the advances of the first characters of Unicode (Latin and its
// accents), learnt as they come.
struct TfrxTextBreaker::Face {
    static constexpr char16_t kKnownRange = 0x250;

    explicit Face(const TfrxFont& f) : font(f), qfont(ReportFont(f)), metrics(qfont) {
        lineHeight = int(std::ceil(metrics.lineSpacing()));
        ascent = int(std::lround(metrics.ascent()));
        // A negative advance marks a character not measured yet; 0 could not, as combining accents
        // may really have no width.
        advances.fill(-1);
    }

    // The sum of the characters' advances, without kerning; none for a character outside the
    // range or a line break.
    std::optional<double> advance(QStringView text) {
        double sum = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            if (code >= kKnownRange || code == u'\n' || code == u'\r')
                return std::nullopt;
            float& known = advances[code];
            if (known < 0)
                known = float(metrics.horizontalAdvance(c));
            sum += known;
        }
        return sum;
    }

    TfrxFont font;
    QFont qfont;
    QFontMetricsF metrics;
    int lineHeight = 0;
    int ascent = 0;
    std::array<float, kKnownRange> advances{};
};

TfrxTextBreaker::TfrxTextBreaker() = default;
TfrxTextBreaker::~TfrxTextBreaker() = default;

TfrxTextBreaker::Face& TfrxTextBreaker::face(const TfrxFont& font) {
    for (const std::unique_ptr<Face>& known : faces_)
        if (known->font == font)
            return *known;
    // Faces are held by pointer, so references given out earlier stay valid when the vector grows.
    return *faces_.emplace_back(std::make_unique<Face>(font));
}

const QFont& TfrxTextBreaker::Font(const TfrxFont& font) {
    return face(font).qfont;
}

TfrxTextBlock TfrxTextBreaker::Break(const QString& text, const TfrxFont& font, int width,
                                     bool measure) {
    Face& f = face(font);
    TfrxTextBlock block;
    block.lineHeight = f.lineHeight;
    block.ascent = f.ascent;
    // No lines, so the block's height is 0, though its line height and ascent are set.
    if (text.isEmpty())
        return block;

    // One line: as the layout below would have it, without its trailing blanks.
    QStringView single(text);
    // Line breaks count as blanks here, so "Total\n" still takes the short path. A text of blanks
    // alone becomes one empty line of width 0.
    while (!single.isEmpty() && single.back().isSpace())
        single.chop(1);
    if (const std::optional<double> advance = f.advance(single); advance && *advance <= width) {
        const QString piece = single.size() == text.size() ? text : single.toString();
        const double natural = measure ? f.metrics.horizontalAdvance(piece) : *advance;
        block.lines.append({piece, int(std::ceil(natural))});
        return block;
    }

    QString prepared = text;
    // With the carriage returns gone, "\r\n" makes one break, and QTextLayout breaks at the line
    // separator, not at "\n". The positions it returns below therefore index `prepared`, not
    // `text`.
    prepared.remove(u'\r');
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, f.qfont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        QString piece = prepared.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        block.lines.append({piece, int(std::ceil(line.naturalTextWidth()))});
    }
    layout.endLayout();
    return block;
}

} // namespace host
