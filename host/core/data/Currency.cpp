/*
 * Converts money values to and from double and decimal text, counting in whole ten-thousandths so
 * that parsing and printing text need no floating-point arithmetic. Input that cannot be converted
 * ends in an EConvertError quoting it.
 */
#include "host/core/data/Currency.h"

#include "host/core/Exceptions.h"

#include <cmath>
#include <limits>

namespace host {

namespace {

[[noreturn]] void invalidCurrency(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' no es un valor de moneda válido").arg(text));
}

// Lets QVariant convert between Currency, double and text.
const bool converters = [] {
    QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
    QMetaType::registerConverter<Currency, QString>(&Currency::toString);
    return true;
}();

} // namespace

Currency Currency::fromDouble(double value) {
    const double scaled = std::round(value * Scale);
    // Tests the rounded value before the cast: NaN and infinity fail isfinite, and converting a
    // double outside the range of qint64 is undefined. The bound lies a little under 2^63, about
    // 9.22e18.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        invalidCurrency(QString::number(value, 'g', 17));
    return Currency(static_cast<qint64>(scaled));
}

Currency Currency::fromString(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == u'-' || trimmed[i] == u'+'))
        negative = trimmed[i++] == u'-';
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    bool anyDigit = false;
    bool inFraction = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u'.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            invalidCurrency(text);
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        if (!inFraction) {
            if (whole > (std::numeric_limits<qint64>::max() / Scale - digit) / 10)
                invalidCurrency(text);
            whole = whole * 10 + digit;
        } else if (fractionDigits < 4) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        } else if (fractionDigits == 4) {
            // The fifth decimal alone decides the rounding: "12.34567" gives whole 12, fraction
            // 3456 and roundUp from the 7, so 123457 units. Later digits are still checked but
            // change nothing.
            roundUp = digit >= 5;
            ++fractionDigits;
        }
    }
    // Blank text, a lone sign and a lone '.' arrive here without a digit; "5." and ".5" pass.
    if (!anyDigit)
        invalidCurrency(text);
    // Pads a short fraction to four digits: the 5 of "12.5" becomes 5000, giving 125000 units.
    for (int d = std::min(fractionDigits, 4); d < 4; ++d)
        fraction *= 10;
    const qint64 units = whole * Scale + fraction + (roundUp ? 1 : 0);
    return Currency(negative ? -units : units);
}

QString Currency::toString() const {
    const bool negative = units_ < 0;
    // Negates in unsigned arithmetic, because the smallest qint64 has no positive counterpart.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(units_) : units_;
    QString text = QString::number(magnitude / Scale);
    quint64 fraction = magnitude % Scale;
    if (fraction != 0) {
        // Restores leading zeros before the trailing ones go: 10500 units leave 500, which becomes
        // "0500" and then "05", so the text is "1.05".
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

} // namespace host
