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

private:
    qint64 limit_;
    qint64 used_ = 0;
};

} // namespace appserver::limits
