/*
 * Translates what a user typed for one field into an SQL condition with bound parameters.
 * qbeCondition recognises the form of the entry and hands its parts to a Builder, which converts
 * them to the field's type and writes the SQL. Values travel in params_ and appear in the text
 * only as parameter names, while the field's name is written in directly and is therefore checked
 * first. An entry that does not convert ends in refuse, so the caller gets an exception and no
 * condition.
 */
#include "host/widgets/data/QbeConditions.h"

#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"
#include "host/core/data/Field.h"

#include <QDateTime>
#include <QRegularExpression>

namespace host {

namespace {

bool isText(const TField& field) {
    return field.DataType() == ftString || field.DataType() == ftWideString;
}

[[noreturn]] void refuse(const TField& field, const QString& text) {
    throw EConvertError(QStringLiteral("El valor '%1' no es válido para el campo %2")
                            .arg(text, field.DisplayLabel()));
}

// Qt reads "mm" as minutes and "MM" as months. In a format without hours, m is taken to mean
// months, so "dd/mm/yyyy" becomes "dd/MM/yyyy"; a format with an h is kept.
QString qtDateFormat(QString format) {
    if (!format.contains(u'h', Qt::CaseInsensitive))
        format.replace(u'm', u'M');
    return format;
}

// A value of the field's kind for the entry text.
struct Value {
    QVariant value;
    // A date without a time: it stands for the whole day.
    bool wholeDay = false;
};

Value convert(const TField& field, const QString& text, const QbeOptions& options) {
    try {
        switch (field.DataType()) {
        case ftSmallint:
        case ftInteger: {
            const int number = StrToInt(text);
            // StrToInt accepts the wider int range, so 40000 converts but is refused for a
            // ftSmallint field.
            if (field.DataType() == ftSmallint && (number < -32768 || number > 32767))
                refuse(field, text);
            return {number};
        }
        case ftFloat:
        case ftCurrency: {
            QString decimal = text;
            // A lone comma is taken as the decimal sign: "1,5" becomes "1.5". Text that also has a
            // point is passed on unchanged.
            if (decimal.contains(u',') && !decimal.contains(u'.'))
                decimal.replace(u',', u'.');
            return {StrToFloat(decimal)};
        }
        case ftDateTime: {
            const QString format = qtDateFormat(options.dateFormat);
            // A bare date is marked as a whole day, which makes compare and between cover all its
            // hours; an entry with a time stands for that exact moment.
            if (const QDate date = QDate::fromString(text, format); date.isValid())
                return {QDateTime(date, QTime(0, 0)), true};
            for (const QString& time : {QStringLiteral(" HH:mm:ss"), QStringLiteral(" HH:mm")}) {
                if (const QDateTime moment = QDateTime::fromString(text, format + time);
                    moment.isValid())
                    return {moment};
            }
            refuse(field, text);
        }
        default:
            return {text};
        }
    } catch (const EConvertError&) {
        // Replaces the converter's message with one that names the field; a refusal thrown inside
        // the try passes through here and gets the same text again.
        refuse(field, text);
    }
}

// Builds one condition for one field. Each public method moves params_ into its result, so a
// Builder serves for a single call.
class Builder {
public:
    Builder(const TField& field, const QbeOptions& options, int& nextParam)
        : field_(field), options_(options), nextParam_(nextParam),
          upper_(options.upperCase && isText(field)),
          column_(upper_ ? QStringLiteral("UPPER(%1)").arg(field.FieldName()) : field.FieldName()) {
    }

    QbeCondition isNull() { return {field_.FieldName() + QStringLiteral(" IS NULL"), {}}; }

    QbeCondition like(const QString& text) {
        // Elements in braces are evaluated left to right, so bind has added the parameter before
        // params_ is moved out.
        return {column_ + QStringLiteral(" LIKE ") + bind(text), std::move(params_)};
    }

    QbeCondition compare(const QString& op, const QString& text) {
        const Value value = convert(field_, text, options_);
        if (!value.wholeDay)
            return finish(QStringLiteral("%1 %2 %3").arg(column_, op, bind(value.value)));
        const QDateTime day = value.value.toDateTime();
        if (op == u"=")
            return range(day, day);
        // Everything outside the day: for day 5 that is before day 5 00:00, or from day 6 00:00
        // on.
        if (op == u"<>") {
            const QString from = bind(day);
            const QString to = bind(day.addDays(1));
            return finish(QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(column_, from, to));
        }
        // Both operators turn on the end of the day. "<=" day 5 becomes "<" day 6 00:00, and ">"
        // day 5 becomes ">=" day 6 00:00; comparing with day 5 00:00 would put the hours of that
        // day on the wrong side.
        if (op == u"<=" || op == u">") {
            const QString dayOp = op == u"<=" ? QStringLiteral("<") : QStringLiteral(">=");
            return finish(QStringLiteral("%1 %2 %3").arg(column_, dayOp, bind(day.addDays(1))));
        }
        // Only "<" and ">=" get here, and for them the start of the day is already the right
        // limit.
        return finish(QStringLiteral("%1 %2 %3").arg(column_, op, bind(day)));
    }

    QbeCondition between(const QString& low, const QString& high) {
        const Value from = convert(field_, low, options_);
        const Value to = convert(field_, high, options_);
        if (from.wholeDay || to.wholeDay)
            return range(from.value.toDateTime(), to.value.toDateTime(), to.wholeDay);
        // Bound in separate statements because the order in which function arguments are evaluated
        // is not fixed; this way the lower limit gets the lower number.
        const QString first = bind(from.value);
        const QString last = bind(to.value);
        return finish(QStringLiteral("%1 BETWEEN %2 AND %3").arg(column_, first, last));
    }

private:
    // From the start of `first` to the end of the day `last` (or to the moment `last`).
    QbeCondition range(const QDateTime& first, const QDateTime& last, bool lastIsDay = true) {
        // Days 5 to 7 give ">= day 5 00:00 AND < day 8 00:00", so 23:59 on day 7 is included. If
        // the upper limit has a time, BETWEEN ends at that moment.
        const QString from = bind(first);
        const QString to = bind(lastIsDay ? last.addDays(1) : last);
        return finish(lastIsDay ? QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(column_, from, to)
                                : QStringLiteral("%1 BETWEEN %2 AND %3").arg(column_, from, to));
    }

    // Advances the caller's counter and returns the placeholder. With upper_ set the value is
    // wrapped as UPPER(:QBE_1), to match the UPPER around the column.
    QString bind(const QVariant& value) {
        const QString name = QStringLiteral("QBE_%1").arg(nextParam_++);
        params_.append({name, value});
        return upper_ ? QStringLiteral("UPPER(:%1)").arg(name) : u':' + name;
    }

    QbeCondition finish(const QString& sql) { return {sql, std::move(params_)}; }

    const TField& field_;
    const QbeOptions& options_;
    int& nextParam_;
    bool upper_;
    QString column_;
    appserver::Params params_;
};

} // namespace

bool isColumnName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

std::optional<QbeCondition> qbeCondition(const TField& field, const QString& entry,
                                         const QbeOptions& options, int& nextParam) {
    const QString text = entry.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!isColumnName(field.FieldName()))
        throw EConvertError(
            QStringLiteral("El campo %1 no se puede consultar").arg(field.DisplayLabel()));
    Builder builder(field, options, nextParam);
    // Tested before anything else, so the word "nulo" cannot be searched for as a plain value;
    // "=nulo" does that.
    if (text.compare(u"nulo", Qt::CaseInsensitive) == 0)
        return builder.isNull();
    // Two-character operators come first; otherwise "<=5" would be read as "<" with the value
    // "=5".
    for (const QString& op : {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                              QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">")}) {
        if (text.startsWith(op)) {
            const QString value = text.mid(op.size()).trimmed();
            if (value.isEmpty())
                refuse(field, text);
            return builder.compare(op, value);
        }
    }
    // Applies to text fields as well: "A..F" is a range there too. Both ends are required, so
    // "5.." is refused.
    if (const qsizetype dots = text.indexOf(QStringLiteral("..")); dots >= 0) {
        const QString low = text.left(dots).trimmed();
        const QString high = text.mid(dots + 2).trimmed();
        if (low.isEmpty() || high.isEmpty())
            refuse(field, text);
        return builder.between(low, high);
    }
    // Only a trailing % asks for LIKE; a % elsewhere is compared as an ordinary character.
    if (isText(field) && text.endsWith(u'%'))
        return builder.like(text);
    return builder.compare(QStringLiteral("="), text);
}

} // namespace host
