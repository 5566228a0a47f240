/*
 * Decides whether a record's field value fits a search key or a simple filter. KeyMatcher converts
 * the key once, according to the field's type, and then compares it with one value after another.
 * FilterCondition does the same for an expression in three steps that must run in order: parse
 * splits the text, bind converts the literal for the field, and accepts tests values. Both compare
 * in the field's own kind, so numbers are not compared as text.
 */
#include "host/core/data/RecordMatch.h"

#include "host/core/Exceptions.h"
#include "host/core/data/Field.h"
#include "host/core/data/Values.h"

#include <QRegularExpression>

namespace host {

namespace {

bool isTextField(TFieldType type) {
    return type == ftString || type == ftWideString;
}

bool isNumericField(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftFloat || type == ftCurrency;
}

QString withoutTrailingBlanks(QString text) {
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

} // namespace

// Chooses the comparison from the field's type, not the key's, so the text "12" can be sought in
// an integer field. The options for case and partial keys affect text only; other kinds need full
// equality.
KeyMatcher::KeyMatcher(const TField& field, const QVariant& key, LocateOptions options)
    : sensitivity_(options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive),
      partial_(options.testFlag(loPartialKey)) {
    const TFieldType type = field.DataType();
    if (isTextField(type)) {
        // Empty text and null are the same for a text field.
        kind_ = Kind::Text;
        text_ = values::toText(key);
        // A fixed-length text field keeps no trailing blanks, so a key such as "AB  " could never
        // equal a stored "AB" unless it lost them too.
        if (type == ftString)
            text_ = withoutTrailingBlanks(text_);
        return;
    }
    // Outside text fields a null key returns before a kind is chosen, so kind_ keeps its initial
    // value and no conversion is tried.
    if (values::isNull(key))
        return;
    if (isNumericField(type)) {
        kind_ = Kind::Number;
        number_ = values::toDouble(key);
    } else if (type == ftDateTime) {
        kind_ = Kind::DateTime;
        dateTime_ = values::toDateTime(key);
    } else {
        kind_ = Kind::Bytes;
        bytes_ = key.toByteArray();
    }
}

bool KeyMatcher::matches(const QVariant& value) const {
    switch (kind_) {
    case Kind::Null:
        return values::isNull(value);
    case Kind::Text:
        return matchesText(values::toText(value));
    case Kind::Number:
        return !values::isNull(value) && values::toDouble(value) == number_;
    case Kind::DateTime:
        return !values::isNull(value) && values::toDateTime(value) == dateTime_;
    case Kind::Bytes:
        return !values::isNull(value) && value.toByteArray() == bytes_;
    }
    return false;
}

bool KeyMatcher::matchesText(QStringView text) const {
    // A partial key must stand at the start: "Mad" finds "Madrid" but not "Nomad".
    return partial_ ? text.startsWith(text_, sensitivity_) : text.compare(text_, sensitivity_) == 0;
}

FilterCondition FilterCondition::parse(const QString& text) {
    // The expression is one comparison and nothing more; "A = 1 AND B = 2" is refused.
    // Two-character operators are listed before the single ones, or "<=5" would be read as "<"
    // with the literal "=5". An unquoted literal may hold neither blanks nor quotes.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\w+)\s*(<>|<=|>=|=|<|>)\s*('(?:[^']|'')*'|[^\s']+)\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        throw EDatabaseError(QStringLiteral("Expresión de filtro no válida: %1").arg(text));
    FilterCondition condition;
    condition.fieldName_ = match.captured(1);
    const QString op = match.captured(2);
    condition.op_ = op == u"="    ? Op::Equal
                    : op == u"<>" ? Op::NotEqual
                    : op == u"<"  ? Op::Less
                    : op == u">"  ? Op::Greater
                    : op == u"<=" ? Op::LessOrEqual
                                  : Op::GreaterOrEqual;
    QString literal = match.captured(3);
    if (literal.startsWith(u'\''))
        literal =
            literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    condition.literal_ = literal;
    return condition;
}

// Must run before accepts, which relies on the kind and the converted literal set here. Converting
// once also reports a bad literal, such as "abc" for a number, before any record is tested.
void FilterCondition::bind(const TField& field) {
    numeric_ = isNumericField(field.DataType());
    dateTime_ = field.DataType() == ftDateTime;
    try {
        if (numeric_)
            number_ = values::toDouble(literal_);
        else if (dateTime_)
            moment_ = values::toDateTime(literal_);
    } catch (const EConvertError&) {
        throw EDatabaseError(QStringLiteral("Expresión de filtro no válida: el valor '%1' no "
                                            "corresponde al campo '%2'")
                                 .arg(literal_, field.FieldName()));
    }
}

bool FilterCondition::accepts(const QVariant& value) const {
    // Null fails every operator, even <>: the filter CITY <> 'Lima' leaves out records without a
    // city.
    if (values::isNull(value))
        return false;
    // The comparison is reduced to a sign, so one switch serves the three kinds. A value of 5
    // against the literal 10 gives -1, which <, <= and <> accept.
    int order = 0;
    if (numeric_) {
        const double number = values::toDouble(value);
        order = number < number_ ? -1 : number > number_ ? 1 : 0;
    } else if (dateTime_) {
        const QDateTime moment = values::toDateTime(value);
        order = moment < moment_ ? -1 : moment > moment_ ? 1 : 0;
    } else {
        // Text is compared case-sensitively by character code, so "B" comes before "a" and "10"
        // before "9".
        order = values::toText(value).compare(literal_);
    }
    switch (op_) {
    case Op::Equal:
        return order == 0;
    case Op::NotEqual:
        return order != 0;
    case Op::Less:
        return order < 0;
    case Op::Greater:
        return order > 0;
    case Op::LessOrEqual:
        return order <= 0;
    case Op::GreaterOrEqual:
        return order >= 0;
    }
    return false;
}

} // namespace host
