/*
 * Turns parameters into the arrays libpq takes, and its text results back into typed rows. On the
 * way out, each placeholder's value gets an engine type, its bytes and a format, and the arrays
 * point into storage the same object keeps. On the way in, cells are first read as stored, then
 * the columns are typed, and only then are the cells converted for the client, because some
 * columns take their type from the stored values.
 */
#include "PostgresValues.h"

#include "BackendErrors.h"
#include "ColumnTypes.h"

#include <appserver/WallClock.h>

#include <QDateTime>
#include <QTimeZone>

#include <libpq-fe.h>

#include <cmath>

namespace appserver::postgres {
namespace {

// Type identifiers of the built-in types (pg_type.oid), fixed across server versions.
enum TypeOid : Oid {
    Bool = 16,
    Bytea = 17,
    SingleChar = 18,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    Float4 = 700,
    Float8 = 701,
    Bpchar = 1042,
    Varchar = 1043,
    Date = 1082,
    Timestamp = 1114,
    Timestamptz = 1184,
    Numeric = 1700,
};

struct Bound {
    Oid type = 0;
    QByteArray data;
    bool binary = false;
};

// Seventeen significant digits bring any double back unchanged: 0.1 travels as
// 0.10000000000000001.
QByteArray decimal(double value) {
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    return QByteArray::number(value, 'g', 17);
}

Bound bound(const QVariant& value, const QString& name) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return {Int8, QByteArray::number(value.toLongLong())};
    // An unsigned 64-bit value can exceed the largest int8, so it travels as a double, exact up to
    // 2^53.
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return {Float8, decimal(value.toDouble())};
    // Left untyped so that the text can stand for a number or a date too; declared as text, it
    // could not be compared with an integer column.
    case QMetaType::QString:
    case QMetaType::QChar:
        return {0, value.toString().toUtf8()};
    // Binary format sends the bytes as they are, so zero bytes need no escaping and the length
    // marks the end.
    case QMetaType::QByteArray:
        return {Bytea, value.toByteArray(), true};
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return {Timestamp,
                wallclock::of(value.toDateTime()).toString(columns::dateTimeFormat).toUtf8()};
    default:
        break;
    }
    // Types the host may add later (a currency, say) travel as their numeric value.
    bool ok = false;
    // canConvert speaks for the type only; `ok` tells whether this very value became a number.
    const double number = value.canConvert<double>() ? value.toDouble(&ok) : 0.0;
    if (!ok)
        throw backendErrors::unusableParameter(name, value);
    return {Float8, decimal(number)};
}

// "2025-01-02", "2025-01-02 07:08:09", with up to six decimals of the second and, for a time
// with a zone, an offset such as "+05", "-03:30" or "+05:30:15". Anything else is no date.
QDateTime dateTime(QByteArrayView text) {
    // Gives -1 when the text ends too early or a character is not a digit.
    auto digits = [&text](qsizetype from, qsizetype count) {
        if (from + count > text.size())
            return -1;
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto is = [&text](qsizetype at, char c) { return at < text.size() && text[at] == c; };
    if (!is(4, '-') || !is(7, '-'))
        return {};
    const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
    if (!date.isValid())
        return {};
    if (text.size() == 10)
        return wallclock::startOf(date);
    if (!is(10, ' ') || !is(13, ':') || !is(16, ':'))
        return {};
    qsizetype at = 19;
    int msecs = 0;
    if (is(at, '.')) {
        // ".5" gives 5 * 100 = 500 ms and ".123456" gives 100 + 20 + 3 = 123 ms: the scale is 0
        // from the fourth digit on, so the rest is cut off, not rounded.
        int scale = 100;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
            msecs += (text[at] - '0') * scale; // digits past the third count nothing
    }
    const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), msecs);
    if (!time.isValid())
        return {};
    if (at == text.size())
        return wallclock::at(date, time);
    if (!is(at, '+') && !is(at, '-'))
        return {};
    // The sign is applied to the whole sum at the end: "-03:30" gives 10800 + 1800 = 12600, then
    // -12600. On the hours alone it would give -9000.
    const int sign = text[at] == '-' ? -1 : 1;
    int offset = digits(at + 1, 2) * 3600;
    // The unit goes from 60 to 1 to 0, which ends the loop after the seconds: "+05:30:15" gives
    // 18000 + 1800 + 15 = 19815.
    for (qsizetype part = at + 3, unit = 60; is(part, ':') && unit > 0; part += 3, unit /= 60)
        offset += digits(part + 1, 2) * int(unit);
    if (offset < 0)
        return {};
    return wallclock::of(QDateTime(date, time, QTimeZone(sign * offset)));
}

bool isTableColumn(const pg_result* result, int column) {
    // libpq reports no table for a computed column such as count(*).
    return PQftable(result, column) != InvalidOid;
}

// Text and fixed-text sizes come with the type modifier: the declared length plus four.
int declaredLength(const pg_result* result, int column) {
    // varchar(20) has the modifier 24 and gives 20; a column declared without a length has -1 and
    // gives 0.
    const int modifier = PQfmod(result, column);
    return modifier > 4 ? modifier - 4 : 0;
}

// Must agree with what stored() reads: a boolean is a small integer here because it is read as 1
// or 0.
ColumnType typeOf(Oid type) {
    switch (type) {
    case Bool:
    case Int2:
        return ColumnType::SmallInt;
    case Int4:
        return ColumnType::Integer;
    case Int8: // wider than the 32-bit integer type
    case Float4:
    case Float8:
    case Numeric:
        return ColumnType::Float;
    case SingleChar:
    case Bpchar:
        return ColumnType::FixedChar;
    case Date:
    case Timestamp:
    case Timestamptz:
        return ColumnType::DateTime;
    case Bytea:
        return ColumnType::Blob;
    default:
        return ColumnType::WideString;
    }
}

// A value in the engine's text format as stored: qlonglong, double, QString, QByteArray, a
// QDateTime, or null.
QVariant stored(const pg_result* result, int row, int column) {
    // Must come first: PQgetvalue gives an empty string for NULL, which would pass for an empty
    // text.
    if (PQgetisnull(result, row, column))
        return {};
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case Bool:
        return qlonglong(text[0] == 't' ? 1 : 0);
    case Int2:
    case Int4:
    case Int8:
        return QByteArray::fromRawData(text, length).toLongLong();
    case Float4:
    case Float8:
    case Numeric:
        return QString::fromLatin1(text, length).toDouble();
    case Bytea: // hexadecimal output: "\x" and two digits a byte
        // "\x4142" loses its first two characters and becomes the two bytes "AB".
        return QByteArray::fromHex(QByteArray::fromRawData(text, length).mid(2));
    case Date:
    case Timestamp:
    case Timestamptz:
        if (const QDateTime value = dateTime(QByteArrayView(text, length)); value.isValid())
            return value;
        break; // infinity and dates before Christ stay text
    default:
        break;
    }
    return QString::fromUtf8(text, length);
}

} // namespace

BoundParams::BoundParams(const PositionalStatement& statement, const Params& params) {
    const std::vector<const QVariant*> values = placeholderValues(statement.parameters, params);
    for (qsizetype i = 0; i < statement.parameters.size(); ++i) {
        const QVariant value = values[i] ? *values[i] : QVariant();
        // A null skips bound(), so it is not refused whatever its type, and the engine infers the
        // type.
        const Bound b = value.isNull() ? Bound{} : bound(value, statement.parameters.at(i));
        types_.push_back(b.type);
        data_.push_back(b.data);
        lengths_.push_back(int(b.data.size()));
        formats_.push_back(b.binary ? 1 : 0);
        // Points into the copy in data_, not into `b`, which ends with this pass. The bytes stay
        // in place when data_ grows, since moving a QByteArray keeps its buffer. An empty value
        // still has a pointer that is not null, so it does not turn into NULL.
        pointers_.push_back(value.isNull() ? nullptr : data_.back().constData());
    }
}

// An integer, a text and a double give "20,0,701,"; the comma keeps neighbouring numbers from
// running together.
QString BoundParams::typeKey() const {
    QString key;
    for (const unsigned type : types_)
        key += QString::number(type) + QLatin1Char(',');
    return key;
}

Row storedRow(const pg_result* result, int row) {
    const int columnCount = PQnfields(result);
    Row values;
    values.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c)
        values.append(stored(result, row, c));
    return values;
}

ResultSet resultSet(const pg_result* result) {
    const int rowCount = PQntuples(result);
    QList<Row> rows;
    rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r)
        rows.append(storedRow(result, r));
    return describe(result, std::move(rows));
}

namespace {

// An expression column of 64-bit integers takes its type from its first value that is not null.
bool typedByItsValues(const pg_result* result, int column) {
    // So count(*) is typed by its value, while a bigint column of a table stays a Float by
    // typeOf().
    return PQftype(result, column) == Int8 && !isTableColumn(result, column);
}

// Null when there are no rows or the column holds nothing but nulls.
QVariant firstValue(const QList<Row>& rows, int column) {
    for (const Row& row : rows) {
        if (!row.at(column).isNull())
            return row.at(column);
    }
    return {};
}

} // namespace

// False for a count or other such column while no row has a value in it, so also when `storedRows`
// is empty; true at once when no column depends on values.
bool typedByRows(const pg_result* result, const QList<Row>& storedRows) {
    for (int c = 0; c < PQnfields(result); ++c) {
        if (typedByItsValues(result, c) && firstValue(storedRows, c).isNull())
            return false;
    }
    return true;
}

ResultSet describe(const pg_result* result, QList<Row> storedRows) {
    const int columnCount = PQnfields(result);
    ResultSet set;
    // The parameter is spent from here on; the typing below reads set.rows.
    set.rows = std::move(storedRows);
    for (int c = 0; c < columnCount; ++c) {
        const QString name = QString::fromUtf8(PQfname(result, c)).toUpper();
        const Oid type = PQftype(result, c);
        if (typedByItsValues(result, c)) {
            // Needs the value as stored, so it has to run before the conversion at the end.
            set.columns.append(columns::fromValue(name, firstValue(set.rows, c)));
            continue;
        }
        Column column{name, typeOf(type), 0};
        if (type == Bpchar || type == Varchar)
            column.size = declaredLength(result, c);
        else if (type == SingleChar)
            column.size = 1;
        set.columns.append(column);
    }
    // Runs once every column has its type, since each cell is converted to the type of its column.
    for (Row& row : set.rows)
        for (int c = 0; c < columnCount; ++c)
            row[c] = columns::toClient(row.at(c), set.columns.at(c).type);
    return set;
}

} // namespace appserver::postgres
