// A memo's text: literal pieces and the bracketed expressions that the report fills in.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QList>
#include <QString>

namespace host {

// [Set."FIELD"] a column of a report dataset at its current record; [Page#] the page number;
// [Date] and [Time] the moment the report was prepared; [COUNT(Band)] the records a data band
// has printed; [name] a report variable.
struct TfrxExpression {
    enum Kind { Literal, Field, PageNumber, Date, Time, Count, Variable };
    Kind kind = Literal;
    // The literal text, or the name of the dataset, band or variable.
    QString name;
    QString field;
};

class QUENDAL_WIDGETS_EXPORT TfrxTextTemplate {
public:
    TfrxTextTemplate() = default;
    // Raises Exception for an unclosed bracket or an expression it does not know.
    static TfrxTextTemplate parse(const QString& source);

    const QString& source() const { return source_; }
    const QList<TfrxExpression>& parts() const { return parts_; }
    // The text is one expression and nothing else, so its value can stand for the text.
    bool isSingleExpression() const {
        return parts_.size() == 1 && parts_.front().kind != TfrxExpression::Literal;
    }

private:
    QString source_;
    QList<TfrxExpression> parts_;
};

} // namespace host
