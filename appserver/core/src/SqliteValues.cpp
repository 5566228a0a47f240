/*
 * Converts between Qt values and SQLite's storage classes in both directions. On the way in,
 * parameterNames() lists the placeholders and bindPlaceholders() binds a value to those that have
 * one. On the way out, storedRow() copies the current row as SQLite holds it, and describe() later
 * settles the column types and converts the collected rows to them.
 */
#include "SqliteValues.h"

#include "Placeholders.h"

#include "BackendErrors.h"
#include "ColumnTypes.h"

#include <QDateTime>
#include <QHash>

#include <sqlite3.h>

namespace appserver::sqlite {
namespace {

void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are freed when this function returns.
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
    // A ULongLong can exceed SQLite's signed 64-bit integers, so it goes as a double, which holds
    // whole numbers exactly up to 2^53.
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
    // Dates are stored as text in local time, so a value given in UTC is shifted first. A QDate
    // becomes the start of its day.
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        bindText(statement, index,
                 value.toDateTime().toLocalTime().toString(columns::dateTimeFormat));
        return;
    default:
        break;
    }
    // Types the host may add later (a currency, say) travel as their numeric value.
    bool ok = false;
    // ok stays false both when the type has no conversion to double and when the conversion fails,
    // so either way the parameter is refused by name.
    const double number = value.canConvert<double>() ? value.toDouble(&ok) : 0.0;
    if (!ok)
        throw backendErrors::unusableParameter(name, value);
    sqlite3_bind_double(statement, index, number);
}

} // namespace

QStringList parameterNames(sqlite3_stmt* statement) {
    QStringList names;
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const char* placeholder = sqlite3_bind_parameter_name(statement, index);
        // SQLite gives null for "?" and "?3" for a numbered one; both leave an empty entry so that
        // positions still match. ":p_cod_empr" becomes "P_COD_EMPR".
        const bool named = placeholder && placeholder[0] != '?';
        names << (named ? QString::fromUtf8(placeholder + 1).toUpper() : QString());
    }
    return names;
}

void bindPlaceholders(sqlite3_stmt* statement, const QStringList& names, const Params& params) {
    const std::vector<const QVariant*> values = placeholderValues(names, params);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Skipping leaves the current binding alone. That is NULL on a fresh or cleared statement,
        // but sqlite3_reset() by itself keeps earlier values.
        if (values[i])
            bindValue(statement, int(i + 1), *values[i], names.at(i));
    }
}

// Call it while the statement stands on a row. The type is asked for each value, since SQLite may
// store different types in one column, and text and blobs are copied because their buffers last
// only until the next step.
Row storedRow(sqlite3_stmt* statement) {
    const int count = sqlite3_column_count(statement);
    Row row;
    row.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            row.append(qlonglong(sqlite3_column_int64(statement, i)));
            break;
        case SQLITE_FLOAT:
            row.append(sqlite3_column_double(statement, i));
            break;
        case SQLITE_TEXT:
            row.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                  sqlite3_column_bytes(statement, i)));
            break;
        case SQLITE_BLOB:
            row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                  sqlite3_column_bytes(statement, i)));
            break;
        default:
            row.append(QVariant());
        }
    }
    return row;
}

namespace {

// The description of a column from its name and declared type. The same few pairs come back
// with every statement, so their descriptions are kept (a bounded number, per thread).
std::optional<Column> declaredColumn(sqlite3_stmt* statement, int i) {
    // One table per thread needs no lock. Columns without a description are remembered too, as an
    // empty optional.
    thread_local QHash<QByteArray, std::optional<Column>> known;
    const char* name = sqlite3_column_name(statement, i);
    const char* declaration = sqlite3_column_decltype(statement, i);
    QByteArray key(name ? name : "");
    // The zero byte keeps pairs apart: name "AB" with type "C" would otherwise share a key with
    // name "A" and type "BC".
    key.append('\0').append(declaration ? declaration : "");
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    if (known.size() >= 1024)
        known.clear();
    return *known.insert(
        key, columns::declared(QString::fromUtf8(name).toUpper(), QString::fromUtf8(declaration)));
}

} // namespace

// Rows must hold one value per column of the statement, as those from storedRow() do.
ResultSet describe(sqlite3_stmt* statement, QList<Row> storedRows) {
    ResultSet result;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        if (auto column = declaredColumn(statement, i)) {
            result.columns.append(*column);
            continue;
        }
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, i)).toUpper();
        // Without a declared description the first non-null value decides: for NULL, 5, 7 it is 5.
        // If the rows hold nothing but nulls, fromValue() gets an invalid QVariant.
        QVariant first;
        for (const Row& row : std::as_const(storedRows)) {
            if (!row.at(i).isNull()) {
                first = row.at(i);
                break;
            }
        }
        result.columns.append(columns::fromValue(name, first));
    }
    // Conversion waits until the types are settled, because the search above must see the values
    // as stored.
    for (Row& row : storedRows)
        for (int i = 0; i < count; ++i)
            row[i] = columns::toClient(row.at(i), result.columns.at(i).type);
    result.rows = std::move(storedRows);
    return result;
}

} // namespace appserver::sqlite
