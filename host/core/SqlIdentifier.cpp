/*
 * Decides whether a text may be spliced into a statement, by a pattern for names and by a
 * character scan for select lists. CheckSqlName only raises the error: the caller runs one of the
 * checks and passes its result.
 */
#include "host/core/SqlIdentifier.h"

#include "host/core/Exceptions.h"

#include <QRegularExpression>

namespace host {

namespace {

const QString kName = QStringLiteral("[A-Za-z_][A-Za-z0-9_]*");

bool matches(const QString& pattern, const QString& text) {
    // \z matches only at the very end, whereas $ would also accept a name followed by a line feed.
    const QRegularExpression expression(QStringLiteral("\\A(?:%1)\\z").arg(pattern));
    return expression.match(text).hasMatch();
}

} // namespace

bool IsSqlName(const QString& text) {
    return matches(QStringLiteral("%1(?:\\.%1)*").arg(kName), text);
}

bool IsSqlSelectList(const QString& text) {
    // Holds the quote that opened the current literal; NUL means outside one, which is why a NUL
    // in the text is refused even inside quotes.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return false;
        if (!quote.isNull()) {
            // A doubled quote closes the literal and the next character reopens it, so 'it''s'
            // ends up closed.
            if (c == quote)
                quote = QChar();
            continue;
        }
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == u';' || (c == u'-' && next == u'-') || (c == u'/' && next == u'*'))
            return false;
        if (c == u'\'' || c == u'"')
            quote = c;
    }
    return quote.isNull() && !text.trimmed().isEmpty();
}

void CheckSqlName(const QString& text, bool valid) {
    if (!valid)
        throw Exception(QStringLiteral("'%1' no es un nombre válido de columna o tabla").arg(text));
}

} // namespace host
