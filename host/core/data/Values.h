// Conversions between the variant kinds that fields, parameters and locate work with.
#pragma once

#include "host/core/data/Currency.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace host::values {

// Empty or SQL NULL.
bool isNull(const QVariant& value);
bool isText(const QVariant& value);
// Any integer or floating-point kind, Currency included.
bool isNumber(const QVariant& value);
bool isCurrency(const QVariant& value);

// The number a value holds; text is read as a decimal number (EConvertError when it is none).
double toDouble(const QVariant& value);
// The whole number a value holds, rounded; text must be a decimal integer (EConvertError).
qint64 toInteger(const QVariant& value);
Currency toCurrency(const QVariant& value);
// A date and time; text is read in the host's display form or ISO 8601 (EConvertError).
QDateTime toDateTime(const QVariant& value);
// The text of a value: floating point as FloatToStr, date and time in the display form.
QString toText(const QVariant& value);

// The host's display form of a date and time: "dd/MM/yyyy hh:mm:ss", the time left out at
// midnight.
QString dateTimeToText(const QDateTime& value);
// Reads the display form or ISO 8601; an invalid QDateTime when the text is neither.
QDateTime textToDateTime(const QString& text);

} // namespace host::values
