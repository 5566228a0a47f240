// Statement parameters: named, typed values that travel with a statement to the server.
#pragma once

#include "appserver/AppServer.h"
#include "host/core/data/Currency.h"
#include "host/core/data/DataTypes.h"
#include "host/core/quendal_core_export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace host {

class QUENDAL_CORE_EXPORT TParam {
public:
    TParam() = default;
    explicit TParam(QString name, TFieldType type = ftUnknown);

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }

    bool IsNull() const;
    // Empties the value and keeps the type.
    void Clear() { value_ = QVariant(); }
    QVariant Value() const { return value_; }
    // Stores the value as it is; a parameter without a type takes the value's kind.
    void SetValue(const QVariant& value);

    // The typed setters store a value of their kind and set the type.
    qint16 AsSmallInt() const;
    void SetAsSmallInt(int value);
    int AsInteger() const;
    void SetAsInteger(int value);
    double AsFloat() const;
    void SetAsFloat(double value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    QString AsString() const;
    void SetAsString(const QString& text);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value);

private:
    QString name_;
    TFieldType dataType_ = ftUnknown;
    QVariant value_;
};

// The parameters of a statement, by position and by name (names compare case-insensitively).
class QUENDAL_CORE_EXPORT TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // EDatabaseError when the index is out of range.
    TParam& Items(int index);
    const TParam& Items(int index) const;
    TParam& operator[](int index) { return Items(index); }
    // The first parameter of that name; EDatabaseError "Parámetro 'X' no encontrado".
    TParam& ParamByName(const QString& name);
    const TParam& ParamByName(const QString& name) const;
    TParam* FindParam(const QString& name);
    const TParam* FindParam(const QString& name) const;

    TParam& CreateParam(TFieldType type, const QString& name);
    void Clear() { items_.clear(); }

    // Replaces the parameters by one per :NAME placeholder of the statement, in order of
    // appearance. A parameter whose name remains keeps its type and value; the n-th
    // placeholder of a repeated name takes the n-th former parameter of that name, or the
    // first one when there were fewer.
    void ParseSQL(const QString& statement);

    appserver::Params ToServerParams() const;

private:
    QList<TParam> items_;
};

// The names of a statement's :NAME placeholders in order of appearance, one per occurrence.
// Text in single or double quotes, -- and /* */ comments and :: casts hold no placeholder; a
// name is made of letters, digits and underscores.
QUENDAL_CORE_EXPORT QStringList PlaceholderNames(const QString& statement);

} // namespace host
