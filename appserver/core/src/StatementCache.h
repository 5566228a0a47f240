// Prepared statements kept by their text, the least recently used released first.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <utility>

namespace appserver {

// `Statement` is the engine's handle of a prepared statement; `release` gives it back to the
// engine when the cache drops it.
template <typename Statement> class StatementCache {
public:
    using Release = std::function<void(Statement&)>;

    StatementCache(qsizetype capacity, Release release)
        : capacity_(capacity), release_(std::move(release)) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement prepared for `key`, or null; a hit makes it the most recently used.
    Statement* find(const QString& key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        entries_.splice(entries_.begin(), entries_, *it);
        return &entries_.front().second;
    }

    // Takes ownership; releases the least recently used statement when full.
    Statement& insert(const QString& key, Statement statement) {
        if (qsizetype(entries_.size()) >= capacity_) {
            release_(entries_.back().second);
            index_.remove(entries_.back().first);
            entries_.pop_back();
        }
        entries_.emplace_front(key, std::move(statement));
        index_.insert(key, entries_.begin());
        return entries_.front().second;
    }

    void clear() {
        for (auto& [key, statement] : entries_)
            release_(statement);
        entries_.clear();
        index_.clear();
    }

private:
    using Entry = std::pair<QString, Statement>;
    qsizetype capacity_;
    Release release_;
    std::list<Entry> entries_; // most recently used first
    QHash<QString, typename std::list<Entry>::iterator> index_;
};

} // namespace appserver
