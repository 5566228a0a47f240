/*
 * Carries values between Qt variants and SQLite statements. On the way in, parameterNames lists a
 * statement's parameters by position, and bindPlaceholders or bindAnonymous fills them from that
 * list. On the way out, declaredColumns finds the columns whose type is known beforehand; readRow
 * builds rows of variants and readRowInto feeds a sink, both through the same conversion. A column
 * without a known type keeps its stored values until describe has all the rows, takes a type from
 * the first value that is not null and converts them.
 */
#include "SqliteValues.h"

#include "Placeholders.h"

#include "BackendErrors.h"
#include "ColumnTypes.h"

#include <appserver/WallClock.h>

#include <QDateTime>
#include <QHash>

#include <limits>
#include <utility>

#include <sqlite3.h>

namespace appserver::sqlite {
namespace {

void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLite must take its own copy, since `utf8` is gone when this returns.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value, const QString& name) {
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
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
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    // An unsigned 64-bit value may exceed SQLite's signed integers, so it goes as a REAL, which
    // holds whole numbers exactly up to 2^53.
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::QString:
    case QMetaType::QChar:
        bindText(statement, index, value.toString());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        bindText(statement, index,
                 wallclock::of(value.toDateTime()).toString(columns::dateTimeFormat));
        return;
    default:
        break;
    }
    // Types the host may add later (a currency, say) travel as their numeric value.
    bool ok = false;
    // `ok` stays false both for a type with no conversion and for a conversion that fails, so
    // either one is refused under the parameter's name.
    const double number = value.canConvert<double>() ? value.toDouble(&ok) : 0.0;
    if (!ok)
        throw backendErrors::unusableParameter(name, value);
    sqlite3_bind_double(statement, index, number);
}

} // namespace

// Entry i describes parameter i + 1, as SQLite counts from 1. ":cod" gives "COD", while "?" and
// "?3" give an empty name, which is how bindAnonymous recognises them. A name written twice is one
// parameter to SQLite and appears once.
QStringList parameterNames(sqlite3_stmt* statement) {
    QStringList names;
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const char* placeholder = sqlite3_bind_parameter_name(statement, index);
        const bool named = placeholder && placeholder[0] != '?';
        names << (named ? QString::fromUtf8(placeholder + 1).toUpper() : QString());
    }
    return names;
}

void bindPlaceholders(sqlite3_stmt* statement, const QStringList& names, const Params& params) {
    const std::vector<const QVariant*> values = placeholderValues(names, params);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A parameter without a value is left alone: SQLite reads it as NULL if it was never
        // bound, and resetting a statement does not clear an earlier binding.
        if (values[i])
            bindValue(statement, int(i + 1), *values[i], names.at(i));
    }
}

// Values go to the nameless parameters in order: with names "", "COD", "" and values 7, 8,
// parameter 1 takes 7 and parameter 3 takes 8. Values left over are ignored, and parameters left
// over are not bound.
void bindAnonymous(sqlite3_stmt* statement, const QStringList& names, const QVariantList& values) {
    qsizetype next = 0;
    for (qsizetype i = 0; i < names.size() && next < values.size(); ++i) {
        if (names.at(i).isEmpty())
            bindValue(statement, int(i + 1), values.at(next++), names.at(i));
    }
}

namespace {

QVariant storedValue(sqlite3_stmt* statement, int i) {
    switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                 sqlite3_column_bytes(statement, i));
    case SQLITE_BLOB:
        // The bytes are copied, as SQLite's pointer lasts only until the statement moves on; the
        // explicit length keeps zero bytes inside.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                          sqlite3_column_bytes(statement, i));
    default:
        return {};
    }
}

QByteArrayView textOf(sqlite3_stmt* statement, int i) {
    // Braces evaluate from left to right, so any conversion to UTF-8 happens before the bytes are
    // counted. The view points into SQLite's memory and must be used before the next step or
    // reset.
    return {reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
            sqlite3_column_bytes(statement, i)};
}

// Hands the value on as the client receives it for a column of `type`, read in the form the
// engine holds it: the same as columns::toClient of the stored value, without building that
// first. `out` takes the calls of a RowSink.
template <class Out> void convert(sqlite3_stmt* statement, int i, ColumnType type, Out& out) {
    // Asked before any other column call, because a conversion made by one leaves the reported
    // type undefined. What is stored may differ from the declared type; each such mismatch breaks
    // out of the switch to the general conversion at the end.
    const int stored = sqlite3_column_type(statement, i);
    if (stored == SQLITE_NULL) {
        out.null();
        return;
    }
    switch (type) {
    case ColumnType::FixedChar:
    case ColumnType::WideString:
        if (stored == SQLITE_TEXT) {
            QByteArrayView text = textOf(statement, i);
            // Only the fixed-width type loses its trailing spaces: "AB  " becomes "AB", and a text
            // of spaces alone becomes empty, not null.
            if (type == ColumnType::FixedChar)
                while (!text.isEmpty() && text.back() == ' ')
                    text.chop(1);
            out.text(text);
            return;
        }
        break;
    case ColumnType::SmallInt:
    case ColumnType::Integer:
        if (stored == SQLITE_INTEGER) {
            const qint64 value = sqlite3_column_int64(statement, i);
            const bool fits = type == ColumnType::SmallInt
                                  ? value >= -32768 && value <= 32767
                                  : value >= std::numeric_limits<qint32>::min() &&
                                        value <= std::numeric_limits<qint32>::max();
            // A number too large for the column is passed whole instead of being cut: 40000 in a
            // SmallInt column goes on as a 64-bit value.
            fits ? out.integer(value) : out.value(qlonglong(value));
            return;
        }
        break;
    case ColumnType::Float:
    case ColumnType::Currency:
        if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
            out.real(sqlite3_column_double(statement, i));
            return;
        }
        break;
    case ColumnType::DateTime:
        if (stored == SQLITE_TEXT) {
            if (const auto local = columns::parseLocalDateTime(textOf(statement, i))) {
                // A date alone becomes the start of its day; otherwise the time travels as
                // milliseconds, 01:30 being 5400000. Text that does not parse falls to the general
                // conversion.
                local->dateOnly
                    ? out.value(wallclock::startOf(local->date))
                    : out.dateTime(local->date.toJulianDay(), local->time.msecsSinceStartOfDay());
                return;
            }
        }
        break;
    case ColumnType::Blob:
        break;
    }
    out.value(columns::toClient(storedValue(statement, i), type));
}

// The calls of a RowSink for one cell, as the variant the client receives.
struct VariantOut {
    ColumnType type;
    QVariant result;

    void null() { result = QVariant(); }
    void integer(qint64 value) { result = integerValue(value, type); }
    void real(double value) { result = value; }
    void text(QByteArrayView utf8) { result = QString::fromUtf8(utf8); }
    void dateTime(qint64 julianDay, int msecsOfDay) {
        result = dateTimeValue(julianDay, msecsOfDay);
    }
    void value(const QVariant& value) { result = value; }
};

QVariant clientValue(sqlite3_stmt* statement, int i, ColumnType type) {
    VariantOut out{type, {}};
    convert(statement, i, type, out);
    // A member of a local is not moved by a plain return, so the move is spelled out to spare a
    // copy.
    return std::move(out.result);
}

// The description of a column from its name and declared type. The same few pairs come back
// with every statement, so their descriptions are kept (a bounded number, per thread).
std::optional<Column> declaredColumn(sqlite3_stmt* statement, int i) {
    thread_local QHash<QByteArray, std::optional<Column>> known;
    const char* name = sqlite3_column_name(statement, i);
    const char* declaration = sqlite3_column_decltype(statement, i);
    QByteArray key(name ? name : "");
    // The zero byte keeps the two parts apart, so name "AB" with type "C" does not share a key
    // with "A" and "BC".
    key.append('\0').append(declaration ? declaration : "");
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    // Emptying the whole map costs only building the descriptions again, as callers receive
    // copies. Columns found to have no known type are remembered too.
    if (known.size() >= 1024)
        known.clear();
    return *known.insert(
        key, columns::declared(QString::fromUtf8(name).toUpper(), QString::fromUtf8(declaration)));
}

} // namespace

DeclaredColumns declaredColumns(sqlite3_stmt* statement) {
    DeclaredColumns result;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i)
        result.append(declaredColumn(statement, i));
    return result;
}

Row readRow(sqlite3_stmt* statement, const DeclaredColumns& declared) {
    Row row;
    row.reserve(declared.size());
    // A column without a description keeps its stored value here, for toClientTypes to convert
    // once its type is chosen.
    for (int i = 0; i < int(declared.size()); ++i)
        row.append(declared[i] ? clientValue(statement, i, declared[i]->type)
                               : storedValue(statement, i));
    return row;
}

void readRowInto(sqlite3_stmt* statement, const QList<Column>& columns, RowSink& sink) {
    // Each column needs a type here, so the list holds no gaps. Text reaches the sink as a view of
    // SQLite's memory, valid only until the statement moves on.
    for (int i = 0; i < int(columns.size()); ++i)
        convert(statement, i, columns[i].type, sink);
    sink.endRow();
}

ResultSet describe(sqlite3_stmt* statement, const DeclaredColumns& declared, QList<Row> rows) {
    ResultSet result;
    for (int i = 0; i < int(declared.size()); ++i) {
        if (declared[i]) {
            result.columns.append(*declared[i]);
            continue;
        }
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, i)).toUpper();
        QVariant first;
        // With the values NULL, 3 and 2.5 the type comes from 3; with no rows, or only nulls,
        // `first` stays null.
        for (const Row& row : std::as_const(rows)) {
            if (!row.at(i).isNull()) {
                first = row.at(i);
                break;
            }
        }
        result.columns.append(columns::fromValue(name, first));
    }
    // Has to wait until `result.columns` is complete, since it looks types up by position, and to
    // come before the rows are moved away.
    toClientTypes(rows, declared, result.columns);
    result.rows = std::move(rows);
    return result;
}

void toClientTypes(QList<Row>& rows, const DeclaredColumns& declared,
                   const QList<Column>& columns) {
    QList<int> expressions;
    for (int i = 0; i < int(declared.size()); ++i) {
        if (!declared[i])
            expressions.append(i);
    }
    // Declared columns were already converted by readRow, so without expressions the rows need no
    // second pass.
    if (expressions.isEmpty())
        return;
    for (Row& row : rows)
        for (const int i : std::as_const(expressions))
            row[i] = columns::toClient(row.at(i), columns.at(i).type);
}

} // namespace appserver::sqlite
