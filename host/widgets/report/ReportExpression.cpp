/*
 * Splits a memo's text into literal pieces and recognised expressions, in reading order, without
 * evaluating them. The parser looks for an opening bracket, finds its end past any quotes, and
 * sorts the trimmed text between the two into a kind. Text that fits no kind raises an exception,
 * so a bad template fails when it is parsed.
 */
#include "host/widgets/report/ReportExpression.h"

#include "host/core/Exceptions.h"

#include <QRegularExpression>

namespace host {

namespace {

// The fixed words are tested before the variable pattern, which would also match Date and Time; a
// variable with either name cannot be reached. Matching is case-sensitive, so [date] is a
// variable. The Unicode option lets names contain accented letters.
TfrxExpression expressionOf(const QString& text) {
    static const QRegularExpression field(QStringLiteral(R"re(^(\w+)\."([^"]+)"$)re"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression count(QStringLiteral(R"re(^COUNT\((\w+)\)$)re"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression variable(QStringLiteral(R"(^\w+$)"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    if (text == QLatin1String("Page#"))
        return {TfrxExpression::PageNumber, {}, {}};
    if (text == QLatin1String("Date"))
        return {TfrxExpression::Date, {}, {}};
    if (text == QLatin1String("Time"))
        return {TfrxExpression::Time, {}, {}};
    if (const auto match = count.match(text); match.hasMatch())
        return {TfrxExpression::Count, match.captured(1), {}};
    if (const auto match = field.match(text); match.hasMatch())
        return {TfrxExpression::Field, match.captured(1), match.captured(2)};
    if (variable.match(text).hasMatch())
        return {TfrxExpression::Variable, text, {}};
    throw Exception(QStringLiteral("Expresión no reconocida en el reporte: [%1]").arg(text));
}

// The position of the bracket that closes the expression opening at `open`, past any quoted
// column name; -1 when there is none.
qsizetype closingBracket(const QString& source, qsizetype open) {
    // In [Set."A]B"] with the opening at 0, the bracket at 7 lies inside quotes and is passed
    // over; the result is 10.
    bool quoted = false;
    for (qsizetype i = open + 1; i < source.size(); ++i) {
        if (source[i] == u'"')
            quoted = !quoted;
        else if (source[i] == u']' && !quoted)
            return i;
    }
    return -1;
}

} // namespace

// "Total: [COUNT(Band1)]" gives the literal "Total: " and a count of Band1: the bracket opens at
// 7, closes at 20, and the scan stops at 21. Empty text gives no parts, and a ] outside an
// expression stays literal.
TfrxTextTemplate TfrxTextTemplate::parse(const QString& source) {
    TfrxTextTemplate result;
    result.source_ = source;
    qsizetype at = 0;
    while (at < source.size()) {
        const qsizetype open = source.indexOf(u'[', at);
        if (open < 0) {
            result.parts_.append({TfrxExpression::Literal, source.mid(at), {}});
            break;
        }
        if (open > at)
            result.parts_.append({TfrxExpression::Literal, source.mid(at, open - at), {}});
        const qsizetype close = closingBracket(source, open);
        if (close < 0)
            throw Exception(QStringLiteral("Falta ']' en el texto del reporte: %1").arg(source));
        result.parts_.append(expressionOf(source.mid(open + 1, close - open - 1).trimmed()));
        at = close + 1;
    }
    return result;
}

} // namespace host
