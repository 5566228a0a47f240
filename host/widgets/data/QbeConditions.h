// The conditions of query by example: one field's entry text turned into SQL with bound values.
#pragma once

#include "appserver/AppServer.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QString>

#include <optional>

namespace host {

class TField;

// SQL text with its :QBE_n placeholders and their values.
struct QbeCondition {
    QString sql;
    appserver::Params params;
};

struct QbeOptions {
    // Text compares as UPPER(column) against UPPER(value).
    bool upperCase = false;
    // Date entries, in Qt's notation ("dd/MM/yyyy"); a format without hours reads 'm' as the
    // month, as the platform's short date format writes it.
    QString dateFormat = QStringLiteral("dd/MM/yyyy");
};

// A name that may stand in a statement as a column: a letter or underscore, then letters,
// digits and underscores.
QUENDAL_WIDGETS_EXPORT bool isColumnName(const QString& name);

// The condition that the entry asks of the field's column: a value (=), a comparison prefix
// (=, <>, <, <=, >, >=), a range "a..b", a text ending in '%' (LIKE) or "nulo" (IS NULL). A
// date without a time covers its whole day. Parameters are numbered from `nextParam`, which
// moves past the ones used. Nothing for a blank entry; EConvertError "El valor 'x' no es
// válido para el campo <label>" when a value does not convert to the field's type.
QUENDAL_WIDGETS_EXPORT std::optional<QbeCondition>
qbeCondition(const TField& field, const QString& entry, const QbeOptions& options, int& nextParam);

} // namespace host
