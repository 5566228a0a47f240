// The literal values that a client statement compares with, lifted out as parameters, so that
// statements that differ only in those values share one prepared statement.
#pragma once

#include <QString>
#include <QVariantList>

namespace appserver::sqlite {

struct LiftedLiterals {
    // The statement with each lifted literal replaced by an anonymous "?", in the order of
    // `values`; empty when nothing was lifted.
    QString text;
    QVariantList values; // qlonglong for an integer, QString for a quoted text
};

// Lifts the decimal integers that fit in 64 bits and the quoted texts that stand right after a
// comparison operator (=, ==, <>, !=, <, <=, >, >=), where a bound value means exactly what the
// literal does. A literal anywhere else may mean something else as a parameter (ORDER BY 1
// names a column, a type takes a size, a single-quoted name may be an identifier) and stays.
// The statement's own "?" placeholders, should it have any, would take lifted values, so such
// a statement lifts nothing; a literal that a comment separates from its comparison stays. A
// literal of a result column shows in the column's name as "?": the caller keeps the written
// statement for those.
LiftedLiterals liftLiterals(const QString& sql);

} // namespace appserver::sqlite
