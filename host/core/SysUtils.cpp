/*
 * Converts text and numbers by fixed rules that don't depend on the user's locale. The parsers
 * raise EConvertError with the original text in the message, while Trim, UpperCase and FloatToStr
 * have no failing input.
 */
#include "host/core/SysUtils.h"

#include "host/core/Exceptions.h"

#include <cmath>
#include <limits>

namespace host {

QString Trim(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    // For a text of blanks only, first has already reached last, so this loop does nothing and the
    // result is empty.
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QString UpperCase(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        // Only ASCII letters change: "año" becomes "AñO".
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

int StrToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    // Wider than int, so the range can be tested after the digits are added.
    long long value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        // The limit is 2147483648, one above the largest int, so that -2147483648 can still be
        // read. Stopping here leaves i short of the end, which the test below reports as an error,
        // and keeps a long run of digits from overflowing value.
        if (value > 1LL + std::numeric_limits<int>::max())
            break;
    }
    const long long signedValue = negative ? -value : value;
    // i short of the end means a stray character, so "12 " is refused; i still at digitsStart
    // means no digits, as in "" or "-".
    if (i != text.size() || i == digitsStart || signedValue > std::numeric_limits<int>::max() ||
        signedValue < std::numeric_limits<int>::min())
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    return static_cast<int>(signedValue);
}

double StrToFloat(const QString& text) {
    // Unlike Trim, trimmed() strips Unicode white space and leaves other control characters, which
    // then fail to convert.
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // toDouble accepts "inf" and "nan"; the platform does not.
    if (!ok || !std::isfinite(value) || trimmed.isEmpty())
        throw EConvertError(
            QStringLiteral("'%1' no es un valor de punto flotante válido").arg(text));
    return value;
}

QString FloatToStr(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Whole numbers, the common case of codes, without the general formatter's slow path.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    // 1e+20 -> 1E20, 1.5e-07 -> 1.5E-7
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (exponent.startsWith(u'+') || negative)
        exponent.remove(0, 1);
    // The last digit always stays, so an exponent never becomes empty.
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
}

} // namespace host
