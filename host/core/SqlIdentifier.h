// Checks for names that are spliced into statements as identifiers, never as values.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

namespace host {

// A plain identifier (letter or underscore, then letters, digits or underscores), or several
// joined by dots (schema.table, alias.column).
QUENDAL_CORE_EXPORT bool IsSqlName(const QString& text);
// A select list: comma-separated items, each a name as above, "*" or "name.*", optionally
// followed by an alias (with or without AS); blanks around items are allowed.
QUENDAL_CORE_EXPORT bool IsSqlColumnList(const QString& text);
// Raises host::Exception naming `text` unless `valid`.
QUENDAL_CORE_EXPORT void CheckSqlName(const QString& text, bool valid);

} // namespace host
