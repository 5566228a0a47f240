/*
 * Reads SQLite rows into Qt values without a dataset layer. A full table scan converts each column
 * by a fixed list of kinds, while the garment lookup keeps one prepared statement and runs it
 * again for each key. Both go through PlainStatement, which throws on SQLite errors. The
 * connection belongs to the caller and must outlive the lookup object.
 */
#include "PlainQueries.h"

#include <QDateTime>

#include <sqlite3.h>

namespace bench {
namespace {

// Digits at text[from, from + count), -1 when one is not a digit.
int number(const char* text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "yyyy-MM-dd HH:mm:ss.zzz" (or without the milliseconds, or the date alone) as local time.
QVariant timestamp(const char* text, int length) {
    // Only lengths 10, 19 and 23 match the three accepted forms; text of another length is
    // returned unchanged as a string.
    if (length != 10 && length != 19 && length != 23)
        return QString::fromUtf8(text, length);
    const QDate date(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2));
    const QTime time = length == 10
                           ? QTime(0, 0)
                           : QTime(number(text, 11, 2), number(text, 14, 2), number(text, 17, 2),
                                   length == 23 ? number(text, 20, 3) : 0);
    // A non-digit in the month, day or a time part arrives here as -1, which makes the date or
    // time invalid, so the original text is kept.
    if (!date.isValid() || !time.isValid())
        return QString::fromUtf8(text, length);
    return QDateTime(date, time);
}

enum class Kind { Char, Timestamp, SmallInt, Integer, Float };

// The columns of SELECT * FROM RL_EMTAL, in table order.
constexpr Kind kAssignmentColumns[] = {Kind::Char,  Kind::Timestamp, Kind::Char, Kind::SmallInt,
                                       Kind::Float, Kind::Float,     Kind::Char, Kind::Integer};

QVariant valueOf(const PlainStatement& row, int column, Kind kind) {
    sqlite3_stmt* statement = row.get();
    // Must come before the typed reads: SQLite would turn NULL into 0, and the column type is no
    // longer defined once a conversion has taken place.
    if (row.isNull(column))
        return {};
    switch (kind) {
    case Kind::Char:
        return row.trimmedText(column);
    case Kind::Timestamp:
        return timestamp(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                         sqlite3_column_bytes(statement, column));
    case Kind::SmallInt:
        // Keeps the 16-bit type in the variant, so that naturalSize counts 2 bytes and not the 4
        // of an int.
        return QVariant::fromValue(qint16(sqlite3_column_int(statement, column)));
    case Kind::Integer:
        return sqlite3_column_int(statement, column);
    case Kind::Float:
        return sqlite3_column_double(statement, column);
    }
    return {};
}

} // namespace

QList<QVariantList> readAssignments(sqlite3* db) {
    // Columns are matched to kAssignmentColumns by position alone, so a change to the table's
    // column order must be made there too.
    PlainStatement select(db, "SELECT * FROM RL_EMTAL");
    QList<QVariantList> rows;
    while (select.step()) {
        QVariantList row;
        row.reserve(std::size(kAssignmentColumns));
        for (int i = 0; i < int(std::size(kAssignmentColumns)); ++i)
            row.append(valueOf(select, i, kAssignmentColumns[i]));
        rows.append(std::move(row));
    }
    return rows;
}

PlainGarmentName::PlainGarmentName(sqlite3* db)
    : statement_(db, "SELECT NOM_PREN FROM BI_PREND WHERE COD_EMPR = ?1 AND COD_PREN = ?2") {}

QString PlainGarmentName::operator()(int company, double garment) {
    // SQLite accepts new bindings only on a statement that is not running, which the reset at the
    // end of the previous call provides.
    sqlite3_bind_int(statement_.get(), 1, company);
    sqlite3_bind_double(statement_.get(), 2, garment);
    // The name is copied out before the reset, which invalidates the column's memory.
    QString name = statement_.step() ? statement_.trimmedText(0) : QString();
    statement_.reset(); // ends the read transaction, as the server does after every statement
    return name;
}

} // namespace bench
