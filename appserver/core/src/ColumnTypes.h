// Column descriptions from declared SQL types, and conversions between stored and client values.
#pragma once

#include <appserver/AppServer.h>

#include <QByteArrayView>
#include <QDateTime>
#include <QStringView>

#include <optional>

namespace appserver::columns {

// Date-time values are stored as this text (local wall-clock time).
inline const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss.zzz" (a 'T' may stand for
// the blank) as local time; an invalid QDateTime for any other text.
QDateTime parseDateTime(QStringView text);
QDateTime parseDateTime(QByteArrayView text);

// The same text as its date and wall-clock time, without a time-zone look-up.
struct LocalDateTime {
    QDate date;
    QTime time; // midnight for a date alone
    bool dateOnly = false;
};
std::optional<LocalDateTime> parseLocalDateTime(QByteArrayView text);

// The column a declared type such as "CHAR(8)" or "DOUBLE PRECISION" describes; nothing for an
// empty declaration (an expression column).
std::optional<Column> declared(const QString& name, const QString& declaration);

// The column of an expression, typed from its first non-null stored value.
Column fromValue(const QString& name, const QVariant& firstValue);

// A stored value (qlonglong, double, QString, QByteArray or null) as the client receives it
// for a column of `type`. Values that do not fit the type are passed on as stored.
QVariant toClient(const QVariant& stored, ColumnType type);

// A client's value made ready to store in `column`; throws Error(Refused) when it does not fit.
// Fixed-length text loses its trailing blanks and becomes null when nothing is left.
QVariant toStored(const QVariant& value, const Column& column);

// A value as the user knows it: whole codes without a decimal part, times in the stored text
// form, binary values by their size.
QString shown(const QVariant& value);

} // namespace appserver::columns
