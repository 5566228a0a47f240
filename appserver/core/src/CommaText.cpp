/*
 * Splits comma text in one forward scan and writes lists in a fully quoted form that the same scan
 * reads back unchanged, as long as no item holds a null character.
 */
#include "CommaText.h"

namespace appserver::commaText {
namespace {

constexpr QChar quote = u'"';
constexpr QChar comma = u',';

bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QStringList split(const QString& text) {
    QStringList items;
    // The text ends at its first null character. That character is neither a blank nor part of an
    // unquoted item, so the loop below could not move past it.
    const qsizetype end = text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0));
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < end && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < end) {
        QString item;
        if (text.at(i) == quote) {
            for (++i; i < end; ++i) {
                // Inside quotes "a""b" gives a"b. A quote that is never closed takes the rest of
                // the text.
                if (text.at(i) != quote) {
                    item += text.at(i);
                } else if (i + 1 < end && text.at(i + 1) == quote) {
                    item += quote;
                    ++i;
                } else {
                    ++i; // the closing quote
                    break;
                }
            }
        } else {
            const qsizetype start = i;
            while (i < end && text.at(i).unicode() > 32 && text.at(i) != comma)
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < end && text.at(i) == comma) {
            // After "a," the loop would end before reading the empty last item, so it is added
            // here; an empty item between two commas comes from the loop itself.
            if (i + 1 == end)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

QString joinQuoted(const QStringList& items) {
    QStringList quoted;
    for (QString item : items)
        quoted << quote + item.replace(quote, QStringLiteral("\"\"")) + quote;
    return quoted.join(comma);
}

} // namespace appserver::commaText
