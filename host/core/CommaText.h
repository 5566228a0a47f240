// The platform's comma-text rule for splitting a text into string-list items.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QStringList>

namespace host {

// Splits `text` into items: leading blanks are skipped and an empty text gives no items; items
// are separated by commas, and outside double quotes a blank or control character also ends an
// item, with blanks around separators skipped; an item that begins with a double quote runs to
// the matching closing quote, loses its quotes and reads a doubled quote as one; two commas in a
// row give an empty item, and a comma at the very end gives a final empty item.
QUENDAL_CORE_EXPORT QStringList SplitCommaText(const QString& text);

} // namespace host
