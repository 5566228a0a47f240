// Prepared statements kept by their text, the least recently used released first, within a
// number of statements and of bytes.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <list>

namespace appserver {

// `Statement` is the engine's handle of a prepared statement; `release` gives it back to the
// engine when the cache drops it.
template <typename Statement> class StatementCache {
public:
    using Release = std::function<void(Statement&)>;

    StatementCache(qsizetype capacity, qint64 maxBytes, Release release)
        : capacity_(capacity), maxBytes_(maxBytes), release_(std::move(release)) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement prepared for `key`, or null; a hit makes it the most recently used.
    Statement* find(const QString& key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        entries_.splice(entries_.begin(), entries_, *it);
        return &entries_.front().statement;
    }

    // Takes ownership of a statement whose engine memory is `engineBytes`; releases the least
    // recently used statements until both bounds hold again (the new one stays, whatever it
    // takes).
    Statement& insert(const QString& key, Statement statement, qint64 engineBytes = 0) {
        const qint64 bytes = 2 * qint64(key.size()) + engineBytes;
        entries_.push_front({key, std::move(statement), bytes});
        index_.insert(key, entries_.begin());
        bytes_ += bytes;
        while (entries_.size() > 1 &&
               (qsizetype(entries_.size()) > capacity_ || bytes_ > maxBytes_)) {
            Entry& last = entries_.back();
            release_(last.statement);
            index_.remove(last.key);
            bytes_ -= last.bytes;
            entries_.pop_back();
        }
        return entries_.front().statement;
    }

    void clear() {
        for (Entry& entry : entries_)
            release_(entry.statement);
        entries_.clear();
        index_.clear();
        bytes_ = 0;
    }

    qsizetype size() const { return qsizetype(entries_.size()); }
    qint64 bytes() const { return bytes_; }

private:
    struct Entry {
        QString key;
        Statement statement;
        qint64 bytes;
    };
    qsizetype capacity_;
    qint64 maxBytes_;
    qint64 bytes_ = 0;
    Release release_;
    std::list<Entry> entries_; // most recently used first
    QHash<QString, typename std::list<Entry>::iterator> index_;
};

} // namespace appserver
