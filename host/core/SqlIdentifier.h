// Checks for names that are spliced into statements as identifiers, never as values.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>

namespace host {

// A plain identifier (letter or underscore, then letters, digits or underscores), or several
// joined by dots (schema.table, alias.column).
QUENDAL_CORE_EXPORT bool IsSqlName(const QString& text);
// A select list of any expressions that cannot end the statement or turn its rest into a comment
// or a literal: outside quoted text it holds no ";", "--", "/*" or NUL, and every quote is closed.
QUENDAL_CORE_EXPORT bool IsSqlSelectList(const QString& text);
// Raises host::Exception naming `text` unless `valid`.
QUENDAL_CORE_EXPORT void CheckSqlName(const QString& text, bool valid);

} // namespace host
