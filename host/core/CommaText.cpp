#include "host/core/CommaText.h"

namespace host {

namespace {

bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

// Reads a quoted item starting at the opening quote; a missing closing quote takes the rest.
QString readQuoted(const QString& text, qsizetype& at) {
    QString item;
    ++at;
    while (at < text.size()) {
        if (text.at(at) == u'"') {
            if (at + 1 < text.size() && text.at(at + 1) == u'"') {
                item += u'"';
                at += 2;
                continue;
            }
            ++at;
            break;
        }
        item += text.at(at++);
    }
    return item;
}

} // namespace

QStringList SplitCommaText(const QString& text) {
    QStringList items;
    qsizetype at = 0;
    const qsizetype end = text.size();
    auto skipBlanks = [&] {
        while (at < end && isBlank(text.at(at)))
            ++at;
    };
    skipBlanks();
    while (at < end) {
        if (text.at(at) == u'"') {
            items.append(readQuoted(text, at));
        } else {
            const qsizetype start = at;
            while (at < end && text.at(at).unicode() > 0x20 && text.at(at) != u',')
                ++at;
            items.append(text.mid(start, at - start));
        }
        skipBlanks();
        if (at < end && text.at(at) == u',') {
            if (at + 1 == end)
                items.append(QString());
            ++at;
            skipBlanks();
        }
    }
    return items;
}

} // namespace host
