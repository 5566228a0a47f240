// A fixed-point money value with four decimals, as the host's variants carry it.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QMetaType>
#include <QString>

#include <compare>

namespace host {

class QUENDAL_CORE_EXPORT Currency {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    // The value whose ten-thousandths are `units`.
    static constexpr Currency fromScaled(qint64 units) { return Currency(units); }
    // Rounds to four decimals, halves away from zero; EConvertError when out of range.
    static Currency fromDouble(double value);
    // Decimal text with '.' as separator and an optional sign; more than four decimals are
    // rounded. Anything else raises EConvertError.
    static Currency fromString(const QString& text);

    constexpr qint64 scaled() const { return units_; }
    double toDouble() const { return static_cast<double>(units_) / Scale; }
    // The shortest decimal text: 12.5 gives "12.5", 100 gives "100".
    QString toString() const;

    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    explicit constexpr Currency(qint64 units) : units_(units) {}
    qint64 units_ = 0;
};

} // namespace host

Q_DECLARE_METATYPE(host::Currency)
