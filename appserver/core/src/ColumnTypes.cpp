/*
 * Derives column types from SQL declarations or sample values and converts values between their
 * stored and client forms. The two directions treat a misfit differently: on the way to the client
 * it is passed on unchanged, on the way to storage it is refused with an error naming the column.
 * One hand-written parser, a template over 8-bit and 16-bit text, serves the date-time functions
 * and both conversions. The functions share no changing state; the type table and the declaration
 * pattern are built once, on first use.
 */
#include "ColumnTypes.h"

#include <appserver/WallClock.h>

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace appserver::columns {
namespace {

// Only the blank itself is removed, not tabs or line ends. A text of nothing but blanks becomes
// empty, which storedText then turns into null.
QString withoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

// These two overloads let the parser template read a QStringView and a QByteArrayView with the
// same code.
char16_t unit(QChar c) {
    return c.unicode();
}

char16_t unit(char c) {
    // The step through uchar matters where char is signed: the byte 0xE9 would otherwise widen to
    // 0xFFE9 instead of 0x00E9.
    return char16_t(uchar(c));
}

// The generic format parser is far too slow for whole result sets, hence by hand.
template <class Text> std::optional<LocalDateTime> parseLocal(Text text) {
    const qsizetype length = text.size();
    // The three lengths are a date, a date with seconds and a date with milliseconds. This test
    // also keeps the fixed positions read below within the text, so it has to come first.
    if (length != 10 && length != 19 && length != 23)
        return {};
    auto number = [&text](qsizetype from, qsizetype digits) {
        int value = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            const char16_t c = unit(text[i]);
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    auto is = [&text](qsizetype at, char c) { return unit(text[at]) == char16_t(c); };
    if (!is(4, '-') || !is(7, '-'))
        return {};
    // The calendar check is left to QDate, which rejects a day such as 2023-02-30.
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (!date.isValid())
        return {};
    if (length == 10)
        return LocalDateTime{date, QTime(0, 0), true};
    if (!(is(10, ' ') || is(10, 'T')) || !is(13, ':') || !is(16, ':') ||
        (length == 23 && !is(19, '.')))
        return {};
    // A part that is not numeric arrives as -1, which QTime rejects just as it does hour 24 or
    // second 60. Without a fraction the milliseconds are 0.
    const QTime time(number(11, 2), number(14, 2), number(17, 2), length == 23 ? number(20, 3) : 0);
    if (!time.isValid())
        return {};
    return LocalDateTime{date, time, false};
}

template <class Text> QDateTime parseDateTimeText(Text text) {
    const std::optional<LocalDateTime> local = parseLocal(text);
    if (!local)
        return {};
    // The flag, not the time, decides the path: "2024-05-01" goes through startOf, while
    // "2024-05-01 00:00:00" goes through at, although both carry a time of midnight.
    return local->dateOnly ? wallclock::startOf(local->date)
                           : wallclock::at(local->date, local->time);
}

// Expects an upper-case name with single blanks and no length, as declared prepares it; the
// look-ups are case-sensitive.
ColumnType typeOfDeclaration(const QString& base) {
    static const QHash<QString, ColumnType> known{
        {QStringLiteral("CHAR"), ColumnType::FixedChar},
        {QStringLiteral("CHARACTER"), ColumnType::FixedChar},
        {QStringLiteral("NCHAR"), ColumnType::FixedChar},
        {QStringLiteral("VARCHAR"), ColumnType::WideString},
        {QStringLiteral("VARCHAR2"), ColumnType::WideString},
        {QStringLiteral("NVARCHAR"), ColumnType::WideString},
        {QStringLiteral("CHARACTER VARYING"), ColumnType::WideString},
        {QStringLiteral("TEXT"), ColumnType::WideString},
        {QStringLiteral("CLOB"), ColumnType::WideString},
        {QStringLiteral("SMALLINT"), ColumnType::SmallInt},
        {QStringLiteral("INT2"), ColumnType::SmallInt},
        {QStringLiteral("TINYINT"), ColumnType::SmallInt},
        {QStringLiteral("BOOLEAN"), ColumnType::SmallInt},
        {QStringLiteral("INTEGER"), ColumnType::Integer},
        {QStringLiteral("INT"), ColumnType::Integer},
        {QStringLiteral("INT4"), ColumnType::Integer},
        {QStringLiteral("MEDIUMINT"), ColumnType::Integer},
        {QStringLiteral("DOUBLE"), ColumnType::Float},
        {QStringLiteral("DOUBLE PRECISION"), ColumnType::Float},
        {QStringLiteral("REAL"), ColumnType::Float},
        {QStringLiteral("FLOAT"), ColumnType::Float},
        {QStringLiteral("NUMERIC"), ColumnType::Float},
        {QStringLiteral("DECIMAL"), ColumnType::Float},
        {QStringLiteral("BIGINT"), ColumnType::Float}, // wider than the 32-bit integer type
        {QStringLiteral("INT8"), ColumnType::Float},
        {QStringLiteral("TIMESTAMP"), ColumnType::DateTime},
        {QStringLiteral("DATETIME"), ColumnType::DateTime},
        {QStringLiteral("DATE"), ColumnType::DateTime},
        {QStringLiteral("BLOB"), ColumnType::Blob},
        {QStringLiteral("BYTEA"), ColumnType::Blob},
    };
    // Exact names must be tried before the substring rules. BIGINT contains INT and would
    // otherwise become a 32-bit Integer instead of Float.
    if (const auto it = known.find(base); it != known.end())
        return *it;
    // Anything else by SQLite's own affinity rules.
    if (base.contains(QLatin1String("INT")))
        return ColumnType::Integer;
    // Types matched here are variable text even when they contain CHAR, so their trailing blanks
    // are kept.
    if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("TEXT")) ||
        base.contains(QLatin1String("CLOB")))
        return ColumnType::WideString;
    if (base.contains(QLatin1String("BLOB")))
        return ColumnType::Blob;
    // A name that matches nothing is taken as numeric.
    return ColumnType::Float;
}

bool isText(ColumnType type) {
    return type == ColumnType::FixedChar || type == ColumnType::WideString;
}

// Being noreturn lets the cases of toStored end in this call without running on into the next
// case.
[[noreturn]] void refuseValue(const QVariant& value, const Column& column) {
    throw Error(
        Error::Kind::Refused,
        QStringLiteral("El valor «%1» no es válido para %2.").arg(value.toString(), column.name));
}

// A whole number within [low, high], from any numeric or numeric-text value.
std::optional<qint64> wholeNumber(const QVariant& value, qint64 low, qint64 high) {
    // Works through double, which holds each integer of the 32-bit ranges used here exactly. The
    // text "12.0" gives 12 and "12.5" gives nothing; NaN fails too, as it never equals itself. The
    // range is tested before the cast, because converting an out-of-range double to an integer is
    // undefined.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || std::trunc(number) != number || number < double(low) || number > double(high))
        return std::nullopt;
    return qint64(number);
}

QVariant storedText(const QVariant& value, const Column& column) {
    // Bytes are read as Latin-1, one character for each byte, so the length check below counts
    // bytes in that case.
    QString text = value.typeId() == QMetaType::QByteArray
                       ? QString::fromLatin1(value.toByteArray())
                       : value.toString();
    if (column.type == ColumnType::FixedChar) {
        // Trimming comes before the length check, so "AB   " fits a CHAR(2). Variable text is
        // neither trimmed nor turned into null when empty.
        text = withoutTrailingBlanks(text);
        if (text.isEmpty())
            return {};
    }
    // A size of 0 means that no length was declared, hence no limit.
    if (column.size > 0 && text.size() > column.size)
        throw Error(Error::Kind::Refused, QStringLiteral("El valor de %1 supera los %2 caracteres.")
                                              .arg(column.name)
                                              .arg(column.size));
    return text;
}

} // namespace

QDateTime parseDateTime(QStringView text) {
    return parseDateTimeText(text);
}

QDateTime parseDateTime(QByteArrayView text) {
    return parseDateTimeText(text);
}

std::optional<LocalDateTime> parseLocalDateTime(QByteArrayView text) {
    return parseLocal(text);
}

std::optional<Column> declared(const QString& name, const QString& declaration) {
    // Splits a declaration into its name and the first number in parentheses: NUMERIC(10,2) gives
    // NUMERIC and 10. A second number is accepted but not captured.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([A-Z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*\d+\s*)?\))?\s*$)"));
    const QString upper = declaration.toUpper();
    const auto match = pattern.match(upper);
    // A declaration the pattern does not match is typed from its whole text. VARCHAR(20 CHAR) thus
    // becomes variable text by the substring rules, and with no captured length it has no limit.
    const QString base = match.hasMatch() ? match.captured(1).simplified() : upper.simplified();
    if (base.isEmpty())
        return std::nullopt;
    Column column{name, typeOfDeclaration(base), 0};
    // CHAR without a length means one character, as in SQL, while VARCHAR without one stays
    // unlimited at 0. Other types keep size 0, so the 10 of NUMERIC(10,2) is dropped here.
    if (isText(column.type))
        column.size = match.captured(2).isEmpty() ? (column.type == ColumnType::FixedChar ? 1 : 0)
                                                  : match.captured(2).toInt();
    return column;
}

// The type rests on this one value. With 7 the column is Integer, with 3000000000 it is Float; a
// later value too large for Integer is then passed on as stored by toClient.
Column fromValue(const QString& name, const QVariant& firstValue) {
    switch (firstValue.typeId()) {
    case QMetaType::LongLong: {
        const qint64 value = firstValue.toLongLong();
        const bool fits = value >= std::numeric_limits<qint32>::min() &&
                          value <= std::numeric_limits<qint32>::max();
        return {name, fits ? ColumnType::Integer : ColumnType::Float, 0};
    }
    case QMetaType::Double:
        return {name, ColumnType::Float, 0};
    case QMetaType::QByteArray:
        return {name, ColumnType::Blob, 0};
    default:
        return {name, ColumnType::WideString, 0};
    }
}

QVariant toClient(const QVariant& stored, ColumnType type) {
    if (stored.isNull())
        return {};
    // The integer cases below convert only a stored 64-bit integer. A double or a text found in an
    // integer column reaches the client as it is, even when it holds a whole number.
    const bool integer = stored.typeId() == QMetaType::LongLong;
    const bool number = integer || stored.typeId() == QMetaType::Double;
    const bool text = stored.typeId() == QMetaType::QString;
    switch (type) {
    case ColumnType::FixedChar:
        return withoutTrailingBlanks(stored.toString());
    case ColumnType::WideString:
        return stored.toString();
    case ColumnType::SmallInt:
        if (const auto value = integer ? wholeNumber(stored, -32768, 32767) : std::nullopt)
            return QVariant::fromValue(qint16(*value));
        return stored;
    case ColumnType::Integer:
        if (const auto value = integer ? wholeNumber(stored, std::numeric_limits<qint32>::min(),
                                                     std::numeric_limits<qint32>::max())
                                       : std::nullopt)
            return int(*value);
        return stored;
    case ColumnType::Float:
    case ColumnType::Currency:
        return number ? QVariant(stored.toDouble()) : stored;
    case ColumnType::DateTime:
        if (text) {
            // Text that does not parse as a date-time falls through to the return of the stored
            // text, so the client still sees what the row holds.
            if (const QDateTime value = parseDateTime(stored.toString()); value.isValid())
                return value;
        }
        return stored;
    case ColumnType::Blob:
        return text ? QVariant(stored.toString().toUtf8()) : stored;
    }
    return stored;
}

QVariant toStored(const QVariant& value, const Column& column) {
    // Null is accepted for each type here; whether the column may be null is left to the database.
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.type) {
    case ColumnType::FixedChar:
    case ColumnType::WideString:
        return storedText(value, column);
    case ColumnType::SmallInt:
        if (const auto number = wholeNumber(value, -32768, 32767))
            return QVariant::fromValue(qint16(*number));
        refuseValue(value, column);
    case ColumnType::Integer:
        if (const auto number = wholeNumber(value, std::numeric_limits<qint32>::min(),
                                            std::numeric_limits<qint32>::max()))
            return int(*number);
        refuseValue(value, column);
    case ColumnType::Float:
    case ColumnType::Currency: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            refuseValue(value, column);
        return number;
    }
    case ColumnType::DateTime: {
        // Values that already are dates need no parsing; anything else is read through its text
        // form and must match one of the accepted layouts.
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return value.toDateTime();
        const QDateTime parsed = parseDateTime(value.toString());
        if (!parsed.isValid())
            refuseValue(value, column);
        return parsed;
    }
    case ColumnType::Blob:
        // Text is not converted to bytes on the way in, although toClient does turn stored text
        // into bytes for this type.
        if (value.typeId() != QMetaType::QByteArray)
            refuseValue(value, column);
        return value;
    }
    refuseValue(value, column);
}

QString shown(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The 'f' format with no decimals keeps large whole numbers free of an exponent: 1e15
        // shows as 1000000000000000. Fractions get 15 significant digits, so 0.1 stays 0.1. The
        // history builds its key text from this form, so a change here would stop existing entries
        // from being found.
        return std::trunc(number) == number ? QString::number(number, 'f', 0)
                                            : QString::number(number, 'g', 15);
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toString(dateTimeFormat);
    case QMetaType::QByteArray:
        return QStringLiteral("(%1 bytes)").arg(value.toByteArray().size());
    default:
        return value.toString();
    }
}

} // namespace appserver::columns
