// An INSERT of many rows in one statement, for the server's own writes of many rows at once.
#pragma once

#include "Backend.h"

#include <QStringList>

namespace appserver {

// Rows of `columns` gathered and written with one statement. Every value has a placeholder of
// its own, but for the shared columns, whose one value every row takes; the text is kept from
// one statement to the next while the number of rows stays the same. The table and column names are
// the server's own, written as they stand; every value is bound.
class MultiRowInsert {
public:
    MultiRowInsert(QString table, QStringList columns, Params shared = {});

    // One row: the value of each column that is not shared, in the order of `columns`.
    template <class... Values> void add(Values&&... values) {
        static_assert(sizeof...(Values) > 0);
        (addValue(std::forward<Values>(values)), ...);
    }
    void addValue(QVariant value);
    qsizetype rows() const { return given_ / perRow_; }
    // Another row would take the statement past the placeholders every statement keeps within,
    // counted as each engine counts them: each use apart.
    bool full() const;

    struct Statement {
        QString sql;
        Params params;
    };
    // The statement that writes the rows added (no text without rows); starts again without any.
    Statement take();
    // Writes the rows added, as take() gives them; returns how many rows the engine changed.
    qint64 execute(Backend& backend);

private:
    const QString& text();

    QString table_;
    QStringList columns_;
    Params shared_;
    QList<qsizetype> sharedAt_; // the shared value of each column, or -1
    qsizetype perRow_ = 0;      // values a row adds
    Params values_;
    qsizetype given_ = 0; // values of the rows added
    QString text_;
    qsizetype textRows_ = 0;
};

} // namespace appserver
