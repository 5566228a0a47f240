// The typed fields: text, integers, floating point, currency, date and time, binary.
#pragma once

#include "host/core/data/Field.h"
#include "host/core/quendal_core_export.h"

#include <QByteArray>

namespace host {

// Fixed-length single-byte text of Size characters: characters outside Latin-1 become '?',
// longer text is cut, trailing blanks are not kept. Empty text is null.
class QUENDAL_CORE_EXPORT TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(QObject* owner = nullptr);

protected:
    TStringField(TFieldType type, QObject* owner);
    QVariant toCanonical(const QVariant& stored) const override;
    QVariant fromValue(const QVariant& value) const override;
    int defaultDisplayWidth() const override;
    // The text as the field keeps it, null when empty.
    virtual QVariant fitText(QString text) const;
};

// Variable-length text of up to Size characters (0: no limit). Empty text is null.
class QUENDAL_CORE_EXPORT TWideStringField : public TStringField {
    Q_OBJECT
public:
    explicit TWideStringField(QObject* owner = nullptr);

protected:
    QVariant fitText(QString text) const override;
};

// A 32-bit signed integer.
class QUENDAL_CORE_EXPORT TIntegerField : public TField {
    Q_OBJECT
public:
    explicit TIntegerField(QObject* owner = nullptr);

protected:
    TIntegerField(TFieldType type, QObject* owner, qint64 minimum, qint64 maximum);
    QVariant toCanonical(const QVariant& stored) const override;
    QVariant fromValue(const QVariant& value) const override;
    int defaultDisplayWidth() const override { return 11; }
    virtual QVariant make(qint64 value) const { return static_cast<int>(value); }

private:
    qint64 minimum_;
    qint64 maximum_;
};

// A 16-bit signed integer; its value is a qint16.
class QUENDAL_CORE_EXPORT TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(QObject* owner = nullptr);

protected:
    QVariant make(qint64 value) const override {
        return QVariant::fromValue(static_cast<qint16>(value));
    }
    int defaultDisplayWidth() const override { return 6; }
};

// A double-precision number; its text is FloatToStr.
class QUENDAL_CORE_EXPORT TFloatField : public TField {
    Q_OBJECT
public:
    explicit TFloatField(QObject* owner = nullptr);

protected:
    TFloatField(TFieldType type, QObject* owner);
    QVariant toCanonical(const QVariant& stored) const override;
    QVariant fromValue(const QVariant& value) const override;
    int defaultDisplayWidth() const override { return 10; }
};

// A money amount; its value is a Currency.
class QUENDAL_CORE_EXPORT TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(QObject* owner = nullptr);

protected:
    QVariant toCanonical(const QVariant& stored) const override;
    QVariant fromValue(const QVariant& value) const override;
};

// A date and time; its value is a QDateTime.
class QUENDAL_CORE_EXPORT TDateTimeField : public TField {
    Q_OBJECT
public:
    explicit TDateTimeField(QObject* owner = nullptr);

protected:
    QVariant toCanonical(const QVariant& stored) const override;
    QVariant fromValue(const QVariant& value) const override;
    int defaultDisplayWidth() const override { return 18; }
};

// Binary data; its value is a QByteArray, its text the bytes as Latin-1.
class QUENDAL_CORE_EXPORT TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(QObject* owner = nullptr);

    QByteArray AsBytes() const { return AsVariant().toByteArray(); }
    void SetAsBytes(const QByteArray& bytes) { SetAsVariant(bytes); }
    QString DisplayTextOf(const QVariant& value) const override;

protected:
    TBlobField(TFieldType type, QObject* owner);
    QVariant toCanonical(const QVariant& stored) const override;
    QVariant fromValue(const QVariant& value) const override;
    int defaultDisplayWidth() const override { return 10; }
};

// An image, kept as the bytes of its file.
class QUENDAL_CORE_EXPORT TGraphicField : public TBlobField {
    Q_OBJECT
public:
    explicit TGraphicField(QObject* owner = nullptr);

    QString DisplayTextOf(const QVariant& value) const override;
};

// A new field of the class that holds `type`.
QUENDAL_CORE_EXPORT TField* CreateField(TFieldType type, QObject* owner);

} // namespace host
