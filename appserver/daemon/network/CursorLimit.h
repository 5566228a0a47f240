// How many results the daemon holds open for their sessions at once, all sessions together:
// each keeps a database connection of its own, with its files and its read transaction.
#pragma once

#include <atomic>
#include <memory>

namespace appserver::daemon {

class CursorLimit : public std::enable_shared_from_this<CursorLimit> {
public:
    explicit CursorLimit(int most) : most_(most) {}

    // As many as the descriptors left over by `connections` connections allow.
    static int fromDescriptors(int connections);

    int most() const { return most_; }
    // Room for one more, given back when the last copy of the place is dropped; null when there
    // is none.
    std::shared_ptr<void> take();

private:
    const int most_;
    std::atomic<int> open_ = 0;
};

} // namespace appserver::daemon
