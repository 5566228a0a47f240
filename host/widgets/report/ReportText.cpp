#include "host/widgets/report/ReportText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace host {

QFont ReportFont(const TfrxFont& font) {
    QFont result(font.family);
    result.setPixelSize(std::max(1, int(std::lround(font.size * 2540.0 / 72.0))));
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

TfrxTextBlock BreakText(const QString& text, const TfrxFont& font, int width) {
    const QFont qfont = ReportFont(font);
    const QFontMetricsF metrics(qfont);
    TfrxTextBlock block;
    block.lineHeight = int(std::ceil(metrics.lineSpacing()));
    block.ascent = int(std::lround(metrics.ascent()));
    if (text.isEmpty())
        return block;

    QString prepared = text;
    prepared.remove(u'\r');
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, qfont);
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
