// Tests a record's field values against a locate key or a simple filter condition.
#pragma once

#include "host/core/data/DataTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace host {

class TField;

// One key of a locate or lookup: text compared as text (optionally case-insensitively or as a
// prefix), numbers numerically, dates and bytes exactly. The key is converted to the field's
// kind once; a text key that is no number raises EConvertError for a numeric field.
class KeyMatcher {
public:
    // Null: the key is null and matches null values; otherwise the kind of the field's values.
    enum class Kind { Null, Text, Number, DateTime, Bytes };

    KeyMatcher(const TField& field, const QVariant& key, LocateOptions options);
    bool matches(const QVariant& value) const;

    // The key in its kind, for comparing typed values in place.
    Kind kind() const { return kind_; }
    double number() const { return number_; }
    const QDateTime& dateTime() const { return dateTime_; }
    // A text value (null text for a null value) against a text key.
    bool matchesText(QStringView text) const;

private:
    Kind kind_ = Kind::Null;
    QString text_;
    double number_ = 0;
    QDateTime dateTime_;
    QByteArray bytes_;
    Qt::CaseSensitivity sensitivity_ = Qt::CaseSensitive;
    bool partial_ = false;
};

// A filter of the form FIELD op value, op one of = <> < > <= >=, value a number or a text in
// single quotes. A null field value satisfies no condition.
class FilterCondition {
public:
    // EDatabaseError when the text has another form.
    static FilterCondition parse(const QString& text);

    const QString& fieldName() const { return fieldName_; }
    // The literal converted to the field's kind, ready for accepts().
    void bind(const TField& field);
    bool accepts(const QVariant& value) const;

private:
    enum class Op { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };
    QString fieldName_;
    Op op_ = Op::Equal;
    QString literal_;
    bool numeric_ = false;
    bool dateTime_ = false;
    double number_ = 0;
    QDateTime moment_;
};

} // namespace host
