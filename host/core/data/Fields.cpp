/*
 * Turns values into the form a typed field keeps, and creates field objects by type. Two
 * conversions do the work in each value class: toCanonical reads what is already stored and mostly
 * answers null for what it cannot read, while fromValue takes a newly assigned value and reports
 * an unusable one as a conversion error. Subclasses reuse these paths through small virtual hooks,
 * such as fitText for text and make for integers. Null is an empty QVariant throughout, and empty
 * text or bytes assigned to a field become null too.
 */
#include "host/core/data/Fields.h"

#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"
#include "host/core/data/Values.h"

#include <cmath>
#include <limits>

namespace host {

namespace {

// Strips only the space character, so tabs and line breaks at the end stay. Text made of blanks
// alone comes back empty, which the callers turn into null.
QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

// A size of zero or less means no limit and leaves the text whole.
QString cut(QString text, int size) {
    if (size > 0 && text.size() > size)
        text.truncate(size);
    return text;
}

} // namespace

// ---- text

TStringField::TStringField(QObject* owner) : TStringField(ftString, owner) {}

TStringField::TStringField(TFieldType type, QObject* owner) : TField(type, owner) {
    // Both text classes start with 20 characters. A field of another length needs its own SetSize
    // before values are converted, because the cut reads Size() at that moment.
    SetSize(20);
}

// Stored text is cut to Size() for both text types, but only ftString loses its trailing blanks;
// for wide text they are data. No character is replaced here, since that happens on assignment, in
// fitText.
QVariant TStringField::toCanonical(const QVariant& stored) const {
    if (values::isNull(stored))
        return {};
    QString text = values::isText(stored) ? stored.toString() : values::toText(stored);
    if (DataType() == ftString)
        text = withoutTrailingBlanks(cut(std::move(text), Size()));
    else
        text = cut(std::move(text), Size());
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The virtual fitText decides what is kept, so TWideStringField inherits this method and changes
// only the fitting.
QVariant TStringField::fromValue(const QVariant& value) const {
    return fitText(values::toText(value));
}

QVariant TStringField::fitText(QString text) const {
    for (QChar& c : text) {
        // Works on UTF-16 units, so a character outside the basic plane, stored as a surrogate
        // pair, becomes two question marks and counts twice towards Size().
        if (c.unicode() > 0xFF)
            c = u'?';
    }
    text = withoutTrailingBlanks(cut(std::move(text), Size()));
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A field without a length limit still needs a column width, so Size 0 falls back to 20.
int TStringField::defaultDisplayWidth() const {
    return Size() > 0 ? Size() : 20;
}

TWideStringField::TWideStringField(QObject* owner) : TStringField(ftWideString, owner) {}

// Neither replaces characters nor strips blanks: a value of two spaces stays two spaces, while the
// base class would turn it into null.
QVariant TWideStringField::fitText(QString text) const {
    text = cut(std::move(text), Size());
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// ---- integers

TIntegerField::TIntegerField(QObject* owner)
    : TIntegerField(ftInteger, owner, std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max()) {}

// The limits are held as qint64, so fromValue can compare the full number with them before make
// narrows it.
TIntegerField::TIntegerField(TFieldType type, QObject* owner, qint64 minimum, qint64 maximum)
    : TField(type, owner), minimum_(minimum), maximum_(maximum) {}

QVariant TIntegerField::toCanonical(const QVariant& stored) const {
    if (values::isNull(stored))
        return {};
    // make(0) yields a sample of the type this class stores, int here and qint16 in
    // TSmallintField. A value already of that type is returned untouched; other numbers go through
    // make, so the field's values share one type.
    if (stored.metaType() == make(0).metaType())
        return stored;
    if (values::isNumber(stored))
        return make(values::toInteger(stored));
    bool ok = false;
    const qint64 value = stored.toString().trimmed().toLongLong(&ok);
    // Stored text that is no whole number, such as "12x", reads as null instead of raising an
    // error.
    return ok ? make(value) : QVariant();
}

// Accepts text or numbers, brings both to a qint64 and applies one range check to them. The
// branches that call conversionError rely on it not returning; otherwise number would go on as 0.
QVariant TIntegerField::fromValue(const QVariant& value) const {
    qint64 number = 0;
    if (values::isText(value)) {
        const QString text = Trim(value.toString());
        // Blank input clears the field; it is not an error and does not become 0.
        if (text.isEmpty())
            return {};
        bool ok = false;
        number = text.toLongLong(&ok);
        if (!ok)
            conversionError(value.toString(), "un valor entero válido");
    } else if (values::isNumber(value)) {
        // Checked before the conversion because NaN, infinity and huge values have no qint64
        // counterpart. The bound 9.2e18 lies just under the qint64 maximum of about 9.22e18.
        const double asDouble = values::toDouble(value);
        if (!std::isfinite(asDouble) || std::fabs(asDouble) > 9.2e18)
            conversionError(values::toText(value), "un valor entero válido");
        number = values::toInteger(value);
    } else {
        conversionError(values::toText(value), "un valor entero válido");
    }
    // Must come before make, whose cast would silently change a number that does not fit. For a
    // TSmallintField the limits are -32768 and 32767, so 40000 raises the error.
    if (number < minimum_ || number > maximum_)
        throw EConvertError(
            QStringLiteral("%1 no es un valor válido para el campo '%2'. El rango permitido es de "
                           "%3 a %4")
                .arg(number)
                .arg(FieldName())
                .arg(minimum_)
                .arg(maximum_));
    return make(number);
}

TSmallintField::TSmallintField(QObject* owner)
    : TIntegerField(ftSmallint, owner, std::numeric_limits<qint16>::min(),
                    std::numeric_limits<qint16>::max()) {}

// ---- floating point and currency

TFloatField::TFloatField(QObject* owner) : TFloatField(ftFloat, owner) {}

TFloatField::TFloatField(TFieldType type, QObject* owner) : TField(type, owner) {}

QVariant TFloatField::toCanonical(const QVariant& stored) const {
    if (values::isNull(stored))
        return {};
    if (stored.typeId() == QMetaType::Double)
        return stored;
    // Integers and other numeric kinds are converted so that readers get a double whatever type
    // was stored.
    if (values::isNumber(stored))
        return values::toDouble(stored);
    bool ok = false;
    const double value = stored.toString().trimmed().toDouble(&ok);
    return ok ? QVariant(value) : QVariant();
}

QVariant TFloatField::fromValue(const QVariant& value) const {
    if (values::isNumber(value))
        return values::toDouble(value);
    if (!values::isText(value))
        conversionError(values::toText(value), "un valor de punto flotante válido");
    const QString text = Trim(value.toString());
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        conversionError(value.toString(), "un valor de punto flotante válido");
    return number;
}

TCurrencyField::TCurrencyField(QObject* owner) : TFloatField(ftCurrency, owner) {}

QVariant TCurrencyField::toCanonical(const QVariant& stored) const {
    if (values::isNull(stored))
        return {};
    if (values::isCurrency(stored))
        return stored;
    // Reading must not fail on a stored value that is no amount, so the conversion error is
    // swallowed and the field shows null.
    try {
        return QVariant::fromValue(values::toCurrency(stored));
    } catch (const EConvertError&) {
        return {};
    }
}

QVariant TCurrencyField::fromValue(const QVariant& value) const {
    if (values::isText(value) && Trim(value.toString()).isEmpty())
        return {};
    if (!values::isText(value) && !values::isNumber(value))
        conversionError(values::toText(value), "un valor de moneda válido");
    // On assignment the same failure is reported, but through conversionError, so the user gets
    // the message about a currency value instead of the one raised inside toCurrency.
    try {
        return QVariant::fromValue(values::toCurrency(value));
    } catch (const EConvertError&) {
        conversionError(values::toText(value), "un valor de moneda válido");
    }
}

// ---- date and time

TDateTimeField::TDateTimeField(QObject* owner) : TField(ftDateTime, owner) {}

QVariant TDateTimeField::toCanonical(const QVariant& stored) const {
    if (values::isNull(stored))
        return {};
    if (stored.typeId() == QMetaType::QDateTime)
        return stored;
    // A plain date becomes the first moment of that day, so the field yields a QDateTime for it as
    // well.
    if (stored.typeId() == QMetaType::QDate)
        return stored.toDate().startOfDay();
    const QDateTime value = values::textToDateTime(stored.toString());
    // Text that cannot be read gives an invalid QDateTime, which is turned into a real null so
    // that callers need to test for only one kind of emptiness.
    return value.isValid() ? QVariant(value) : QVariant();
}

// Dispatches on the exact type held by the variant. Numbers are not taken as dates: they reach the
// default branch and raise the conversion error. An invalid QDateTime clears the field, as blank
// text does.
QVariant TDateTimeField::fromValue(const QVariant& value) const {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? value : QVariant();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QString: {
        if (Trim(value.toString()).isEmpty())
            return {};
        const QDateTime result = values::textToDateTime(value.toString());
        if (!result.isValid())
            conversionError(value.toString(), "una fecha y hora válida");
        return result;
    }
    default:
        conversionError(values::toText(value), "una fecha y hora válida");
    }
}

// ---- binary

TBlobField::TBlobField(QObject* owner) : TBlobField(ftBlob, owner) {}

TBlobField::TBlobField(TFieldType type, QObject* owner) : TField(type, owner) {}

QVariant TBlobField::toCanonical(const QVariant& stored) const {
    if (values::isNull(stored))
        return {};
    if (stored.typeId() == QMetaType::QByteArray)
        return stored;
    // Text maps one character to one byte, so "é" becomes the single byte 0xE9. Stored values that
    // are neither bytes nor text read as null.
    return values::isText(stored) ? QVariant(stored.toString().toLatin1()) : QVariant();
}

// Takes bytes as they are and text as Latin-1, and refuses the rest. An empty array is stored as
// null, so a blob of zero length cannot be told from a missing one afterwards.
QVariant TBlobField::fromValue(const QVariant& value) const {
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (values::isText(value))
        bytes = value.toString().toLatin1();
    else
        conversionError(values::toText(value), "un valor binario válido");
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

// The value is ignored, so a grid shows the same marker for null and for filled blobs; use
// IsNull-like tests on the value itself to tell them apart.
QString TBlobField::DisplayTextOf(const QVariant&) const {
    return QStringLiteral("(BLOB)");
}

TGraphicField::TGraphicField(QObject* owner) : TBlobField(ftGraphic, owner) {}

QString TGraphicField::DisplayTextOf(const QVariant&) const {
    return QStringLiteral("(GRAPHIC)");
}

// ---- creation by type

TField* CreateField(TFieldType type, QObject* owner) {
    // There is no default label, so a compiler can warn when a new type lacks a case. ftUnknown
    // and values outside the enumeration leave the switch and end in the exception; the function
    // never returns null.
    switch (type) {
    case ftString:
        return new TStringField(owner);
    case ftWideString:
        return new TWideStringField(owner);
    case ftSmallint:
        return new TSmallintField(owner);
    case ftInteger:
        return new TIntegerField(owner);
    case ftFloat:
        return new TFloatField(owner);
    case ftCurrency:
        return new TCurrencyField(owner);
    case ftDateTime:
        return new TDateTimeField(owner);
    case ftBlob:
        return new TBlobField(owner);
    case ftGraphic:
        return new TGraphicField(owner);
    case ftUnknown:
        break;
    }
    throw EDatabaseError(QStringLiteral("Tipo de campo desconocido"));
}

} // namespace host
