// The platform's text and number conversions that the module's rules rely on.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

namespace host {

// Removes leading and trailing characters up to U+0020 (blanks and control characters).
QUENDAL_CORE_EXPORT QString Trim(const QString& text);
// Turns the letters a to z into capitals and leaves every other character as it is.
QUENDAL_CORE_EXPORT QString UpperCase(const QString& text);

// Decimal text to a 32-bit integer: optional leading blanks, an optional sign and digits.
// Anything else raises EConvertError.
QUENDAL_CORE_EXPORT int StrToInt(const QString& text);
// Decimal text with an optional fraction and exponent; '.' is the decimal separator.
QUENDAL_CORE_EXPORT double StrToFloat(const QString& text);
// Shortest general form with up to 15 significant digits: 1020304050 gives "1020304050",
// 2.5 gives "2.5"; very large or small magnitudes use an exponent such as "1E20".
QUENDAL_CORE_EXPORT QString FloatToStr(double value);

} // namespace host
