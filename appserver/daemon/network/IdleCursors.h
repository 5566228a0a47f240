// Results left unread by their sessions stop holding their transactions: a few seconds after
// its last fetch, a cursor reads the rest of its rows into memory, as far as the result limit
// allows, and gives its database connection back; a rest larger than that is dropped, and the
// next fetch says so. Either way the engine is free to checkpoint its log (SQLite) or to vacuum
// (PostgreSQL) while a window stays open.
#pragma once

#include <appserver/AppServer.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver::daemon {

class IdleCursors {
public:
    // A cursor is settled once `idle` has passed since it was last read.
    explicit IdleCursors(std::chrono::milliseconds idle = std::chrono::seconds(4));
    ~IdleCursors();
    IdleCursors(const IdleCursors&) = delete;
    IdleCursors& operator=(const IdleCursors&) = delete;

    // `rows`, holding `place` (the daemon's room for its connection) until it has given its last
    // row or been settled; the rows read ahead take at most `limit` bytes, as encoded.
    std::unique_ptr<RowCursor> watch(std::unique_ptr<RowCursor> rows, std::shared_ptr<void> place,
                                     qint64 limit);

private:
    struct State;
    class Watched;

    void sweep();

    const std::chrono::milliseconds idle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::weak_ptr<State>> watched_;
    std::thread sweeper_; // started with the first cursor watched
};

} // namespace appserver::daemon
