/*
 * Hands back prepared statements by their SQL text so they need not be prepared again. A hit moves
 * to the front of the list, which leaves the least recently used at the back, where a full cache
 * finalizes it before adding another.
 */
#include "StatementCache.h"

#include <sqlite3.h>

namespace appserver {

StatementCache::~StatementCache() {
    for (const auto& [sql, statement] : entries_)
        sqlite3_finalize(statement);
}

sqlite3_stmt* StatementCache::find(const QString& sql) {
    const auto it = index_.find(sql);
    if (it == index_.end())
        return nullptr;
    entries_.splice(entries_.begin(), entries_, *it);
    return entries_.front().second;
}

void StatementCache::insert(const QString& sql, sqlite3_stmt* statement) {
    if (qsizetype(entries_.size()) >= capacity_) {
        sqlite3_finalize(entries_.back().second);
        index_.remove(entries_.back().first);
        entries_.pop_back();
    }
    entries_.emplace_front(sql, statement);
    index_.insert(sql, entries_.begin());
}

} // namespace appserver
