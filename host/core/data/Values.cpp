/*
 * Tells which kind of value a variant holds and converts it to a number, Currency, moment or text.
 * The conversions check for null first and return zero or an empty result, so a caller that must
 * tell null from zero has to ask isNull itself. Text is parsed, and a kind without a conversion
 * ends in notConvertible, which throws; toText instead falls back on the variant's own text.
 */
#include "host/core/data/Values.h"

#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"

#include <cmath>

namespace host::values {

bool isNull(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

bool isCurrency(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<Currency>();
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        // Currency is a custom type whose id is assigned at run time, so it cannot be a case label
        // above.
        return isCurrency(value);
    }
}

namespace {

bool isFloating(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

[[noreturn]] void notConvertible(const QVariant& value, const char* kind) {
    throw EConvertError(
        QStringLiteral("No se puede convertir '%1' en %2").arg(toText(value), QLatin1String(kind)));
}

} // namespace

double toDouble(const QVariant& value) {
    if (isNull(value))
        return 0;
    // isNumber accepts Currency too, so this test has to come before it.
    if (isCurrency(value))
        return value.value<Currency>().toDouble();
    if (isNumber(value))
        return value.toDouble();
    if (isText(value))
        return StrToFloat(value.toString());
    notConvertible(value, "un número");
}

qint64 toInteger(const QVariant& value) {
    if (isNull(value))
        return 0;
    // std::llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (isCurrency(value) || isFloating(value))
        return std::llround(toDouble(value));
    if (isNumber(value))
        return value.toLongLong();
    if (isText(value))
        return StrToInt(Trim(value.toString()));
    notConvertible(value, "un número entero");
}

Currency toCurrency(const QVariant& value) {
    if (isNull(value))
        return {};
    if (isCurrency(value))
        return value.value<Currency>();
    if (isText(value))
        return Currency::fromString(value.toString());
    // Has to come before isNumber, which accepts floating values as well: going through toLongLong
    // would lose the fraction of 2.5.
    if (isFloating(value))
        return Currency::fromDouble(value.toDouble());
    if (isNumber(value))
        return Currency::fromScaled(value.toLongLong() * Currency::Scale);
    notConvertible(value, "moneda");
}

QDateTime toDateTime(const QVariant& value) {
    if (isNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QString: {
        const QDateTime result = textToDateTime(value.toString());
        if (!result.isValid())
            throw EConvertError(
                QStringLiteral("'%1' no es una fecha y hora válida").arg(value.toString()));
        return result;
    }
    default:
        notConvertible(value, "una fecha y hora");
    }
}

QString toText(const QVariant& value) {
    if (isNull(value))
        return {};
    if (isCurrency(value))
        return value.value<Currency>().toString();
    if (isFloating(value))
        return FloatToStr(value.toDouble());
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeToText(value.toDateTime());
    case QMetaType::QDate:
        return dateTimeToText(value.toDate().startOfDay());
    case QMetaType::QByteArray:
        // Each byte becomes one character, whatever the data encodes.
        return QString::fromLatin1(value.toByteArray());
    default:
        return value.toString();
    }
}

QString dateTimeToText(const QDateTime& value) {
    if (!value.isValid())
        return {};
    // Only exact midnight drops the time. Milliseconds are not written, so 10:15:30.250 becomes
    // 10:15:30 and does not read back exactly.
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("dd/MM/yyyy"));
    return value.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

QDateTime textToDateTime(const QString& text) {
    const QString trimmed = text.trimmed();
    // A pattern has to match the whole text, so "05/03/2024" fails the two with a time and matches
    // the third, as 5 March: the day comes first.
    for (const QString& format :
         {QStringLiteral("dd/MM/yyyy hh:mm:ss"), QStringLiteral("dd/MM/yyyy hh:mm"),
          QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy hh:mm:ss"),
          QStringLiteral("d/M/yyyy")}) {
        const QDateTime result = QDateTime::fromString(trimmed, format);
        if (result.isValid())
            return result;
    }
    // ISO 8601 is tried last, and a text such as "2024-03-05 10:00:00" gets a second attempt with
    // T in place of the space. If that fails too, the caller receives an invalid value.
    QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!iso.isValid())
        iso = QDateTime::fromString(QString(trimmed).replace(u' ', u'T'), Qt::ISODateWithMs);
    return iso;
}

} // namespace host::values
