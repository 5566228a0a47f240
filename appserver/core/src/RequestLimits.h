// The bounds of one client statement: its size before the engine parses it, and the memory its
// rows may take while they are collected.
#pragma once

#include "Placeholders.h"

#include <appserver/AppServer.h>

namespace appserver::limits {

inline constexpr qsizetype maxStatementLength = 64 * 1024; // characters
inline constexpr qsizetype maxPlaceholders = 1000;

// Throws Error(Refused) for a statement text longer than maxStatementLength or for more
// parameter values than maxPlaceholders, before anything is parsed.
void requireStatementSize(const QString& sql, const Params& params);

// Throws Error(Refused) for a statement that uses more than maxPlaceholders placeholders.
void requirePlaceholderCount(const PositionalStatement& statement);

// Adds up what the rows of one result take in memory, row by row as they are collected, and
// refuses the row that would pass the limit.
class ResultBudget {
public:
    explicit ResultBudget(qint64 limit) : limit_(limit) {} // 0 sets no limit
    // Throws Error(Refused) once the rows collected so far, `row` included, pass the limit.
    void add(const Row& row);
    // Throws Error(Refused) when the rows collected so far and `bytes` more, as the engine sent
    // them, would pass the limit: before they are converted.
    void expect(qint64 bytes) const;

    // Counts a value of the row being collected, and the end of the row, which throws as add
    // does: the same sum as add(row) for the row of those values.
    void addValue(const QVariant& value);
    void addValue(qint64 heapBytes); // a value whose variant points to `heapBytes` more
    void endRow();

private:
    qint64 limit_;
    qint64 used_ = 0;
};

// Passes the cells it receives on to `sink`, counting the values the client receives for
// them in `budget`; throws Error(Refused) at the end of the row that passes the limit.
class BudgetedSink final : public RowSink {
public:
    BudgetedSink(ResultBudget& budget, RowSink& sink) : budget_(budget), sink_(sink) {}
    void null() override;
    void integer(qint64 value) override;
    void real(double value) override;
    void text(QByteArrayView utf8) override;
    void dateTime(qint64 julianDay, int msecsOfDay) override;
    void value(const QVariant& value) override;
    void endRow() override;

private:
    ResultBudget& budget_;
    RowSink& sink_;
};

} // namespace appserver::limits
