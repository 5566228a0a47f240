// Prepared SQLite statements kept by their SQL text, the least recently used dropped first.
#pragma once

#include <QHash>
#include <QString>

#include <list>
#include <utility>

struct sqlite3_stmt;

namespace appserver {

class StatementCache {
public:
    explicit StatementCache(qsizetype capacity) : capacity_(capacity) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement prepared for `sql`, or null; a hit makes it the most recently used.
    sqlite3_stmt* find(const QString& sql);
    // Takes ownership; finalizes the least recently used statement when full.
    void insert(const QString& sql, sqlite3_stmt* statement);

private:
    using Entry = std::pair<QString, sqlite3_stmt*>;
    qsizetype capacity_;
    std::list<Entry> entries_; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
};

} // namespace appserver
