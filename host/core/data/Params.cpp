#include "host/core/data/Params.h"

#include "appserver/Names.h"
#include "host/core/Exceptions.h"
#include "host/core/data/Values.h"

#include <QHash>

namespace host {

namespace {

// Picks the narrowest field type that holds the whole range of the value's type. An unsigned short
// reaches 65535, too much for 16 signed bits, so it is ftInteger; unsigned int and the 64-bit
// integers exceed 32 signed bits and become ftFloat. An empty variant, or a type not listed such
// as bool, gives ftUnknown.
TFieldType typeOfValue(const QVariant& value) {
    // Currency is a custom type without a QMetaType constant to switch on, so it is tested
    // separately.
    if (values::isCurrency(value))
        return ftCurrency;
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return ftSmallint;
    case QMetaType::Int:
    case QMetaType::UShort:
        return ftInteger;
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return ftFloat;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ftDateTime;
    case QMetaType::QString:
        return ftWideString;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

TParam::TParam(QString name, TFieldType type) : name_(std::move(name)), dataType_(type) {}

bool TParam::IsNull() const {
    return values::isNull(value_);
}

// Only an untyped parameter learns its type here. After SetValue(5) the type is ftInteger, and a
// later SetValue with text stores the text but leaves ftInteger. An empty value leaves an untyped
// parameter untyped, so the next value can still decide.
void TParam::SetValue(const QVariant& value) {
    value_ = value;
    if (dataType_ == ftUnknown)
        dataType_ = typeOfValue(value);
}

qint16 TParam::AsSmallInt() const {
    return static_cast<qint16>(values::toInteger(value_));
}

void TParam::SetAsSmallInt(int value) {
    value_ = QVariant::fromValue(static_cast<qint16>(value));
    dataType_ = ftSmallint;
}

int TParam::AsInteger() const {
    return static_cast<int>(values::toInteger(value_));
}

void TParam::SetAsInteger(int value) {
    value_ = value;
    dataType_ = ftInteger;
}

double TParam::AsFloat() const {
    return values::toDouble(value_);
}

void TParam::SetAsFloat(double value) {
    value_ = value;
    dataType_ = ftFloat;
}

Currency TParam::AsCurrency() const {
    return values::toCurrency(value_);
}

void TParam::SetAsCurrency(Currency value) {
    value_ = QVariant::fromValue(value);
    dataType_ = ftCurrency;
}

QString TParam::AsString() const {
    return values::toText(value_);
}

void TParam::SetAsString(const QString& text) {
    value_ = text;
    dataType_ = ftWideString;
}

QDateTime TParam::AsDateTime() const {
    return values::toDateTime(value_);
}

void TParam::SetAsDateTime(const QDateTime& value) {
    // An invalid date is stored as null, so IsNull and the server see an empty value, while the
    // type still becomes ftDateTime.
    value_ = value.isValid() ? QVariant(value) : QVariant();
    dataType_ = ftDateTime;
}

TParam& TParams::Items(int index) {
    // std::as_const selects the const overload, which holds the range check; without it this
    // method would call itself endlessly.
    return const_cast<TParam&>(std::as_const(*this).Items(index));
}

const TParam& TParams::Items(int index) const {
    if (index < 0 || index >= items_.size())
        throw EDatabaseError(
            QStringLiteral("Índice de parámetro fuera de límites (%1)").arg(index));
    return items_[index];
}

TParam& TParams::ParamByName(const QString& name) {
    return const_cast<TParam&>(std::as_const(*this).ParamByName(name));
}

const TParam& TParams::ParamByName(const QString& name) const {
    if (const TParam* param = FindParam(name))
        return *param;
    throw EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

TParam* TParams::FindParam(const QString& name) {
    return const_cast<TParam*>(std::as_const(*this).FindParam(name));
}

const TParam* TParams::FindParam(const QString& name) const {
    for (const TParam& param : items_) {
        if (appserver::sameName(param.Name(), name))
            return &param;
    }
    return nullptr;
}

// Appends without looking for an existing parameter of that name. The returned reference points
// into the list, so a later CreateParam, ParseSQL or Clear can leave it dangling.
TParam& TParams::CreateParam(TFieldType type, const QString& name) {
    items_.append(TParam(name, type));
    return items_.last();
}

void TParams::ParseSQL(const QString& statement) {
    const QStringList names = PlaceholderNames(statement);
    if (names.isEmpty()) {
        items_.clear();
        return;
    }
    QHash<QString, QList<TParam>> former;
    for (const TParam& param : std::as_const(items_))
        former[param.Name().toUpper()].append(param);
    QHash<QString, int> seen;
    QList<TParam> parsed;
    for (const QString& name : names) {
        const QString key = name.toUpper();
        const QList<TParam> same = former.value(key);
        const int occurrence = seen[key]++;
        if (same.isEmpty()) {
            parsed.append(TParam(name));
        } else {
            TParam kept = same.value(occurrence, same.first());
            kept.SetName(name);
            parsed.append(kept);
        }
    }
    items_ = std::move(parsed);
}

// Only name and value travel; the data type stays behind, so a null reaches the server without it.
appserver::Params TParams::ToServerParams() const {
    appserver::Params result;
    result.reserve(items_.size());
    for (const TParam& param : items_)
        result.append(appserver::Param{param.Name(), param.Value()});
    return result;
}

QStringList PlaceholderNames(const QString& statement) {
    if (!statement.contains(u':'))
        return {};
    QStringList names;
    const qsizetype n = statement.size();
    qsizetype i = 0;
    auto skipPast = [&](const QString& end) {
        const qsizetype at = statement.indexOf(end, i);
        i = at < 0 ? n : at + end.size();
    };
    while (i < n) {
        const QChar c = statement.at(i);
        const QChar next = i + 1 < n ? statement.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside the text stands for one and does not end it.
            ++i;
            while (i < n) {
                if (statement.at(i) == c) {
                    if (i + 1 < n && statement.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && next == u'-') {
            skipPast(QStringLiteral("\n"));
        } else if (c == u'/' && next == u'*') {
            i += 2;
            skipPast(QStringLiteral("*/"));
        } else if (c == u':' && next == u':') {
            // A cast: the type name that follows is no placeholder.
            i += 2;
            while (i < n && isNameChar(statement.at(i)))
                ++i;
        } else if (c == u':' && isNameChar(next)) {
            const qsizetype start = ++i;
            while (i < n && isNameChar(statement.at(i)))
                ++i;
            names.append(statement.mid(start, i - start));
        } else {
            ++i;
        }
    }
    return names;
}

} // namespace host
