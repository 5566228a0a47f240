// Lists travelling as comma text: the one splitting rule that host and server share.
#pragma once

#include <QStringList>

namespace appserver::commaText {

namespace detail {
inline bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}
} // namespace detail

// Splits `text` into items: leading blanks are skipped and an empty text gives no items; items
// are separated by commas, and outside double quotes a blank or control character also ends an
// item, with blanks around separators skipped; an item that begins with a double quote runs to
// the matching closing quote, loses its quotes and reads a doubled quote as one; two commas in a
// row give an empty item, and a comma at the very end gives a final empty item. A U+0000 ends
// the text: nothing after it is an item.
inline QStringList split(const QString& text) {
    constexpr QChar quote = u'"';
    constexpr QChar comma = u',';
    QStringList items;
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype end = nul < 0 ? text.size() : nul;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < end && detail::isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < end) {
        QString item;
        if (text.at(i) == quote) {
            for (++i; i < end; ++i) {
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
            while (i < end && text.at(i).unicode() > 0x20 && text.at(i) != comma)
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < end && text.at(i) == comma) {
            if (i + 1 == end)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

// Every item quoted (inner quotes doubled), joined by commas without blanks.
inline QString joinQuoted(const QStringList& items) {
    QStringList quoted;
    for (QString item : items)
        quoted << u'"' + item.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return quoted.join(u',');
}

} // namespace appserver::commaText
