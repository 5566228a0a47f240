// Connections for queries read in batches: each is taken for one query and handed back once its
// last row is read or its cursor is dropped; a few are kept idle for the next ones. The timeout
// and the result limit apply to each as it is taken. Used from any thread.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace appserver {

template <typename Held> class CursorPool {
public:
    explicit CursorPool(std::function<std::unique_ptr<Held>()> make) : make_(std::move(make)) {}

    void setTimeout(std::chrono::milliseconds timeout) {
        const std::lock_guard lock(mutex_);
        timeout_ = timeout;
    }
    void setResultLimit(qint64 bytes) {
        const std::lock_guard lock(mutex_);
        resultLimit_ = bytes;
    }

    // An idle one, or a new one.
    std::unique_ptr<Held> take() {
        std::unique_ptr<Held> held;
        std::chrono::milliseconds timeout;
        qint64 resultLimit = 0;
        {
            const std::lock_guard lock(mutex_);
            timeout = timeout_;
            resultLimit = resultLimit_;
            if (!idle_.empty()) {
                held = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!held)
            held = make_();
        held->setTimeout(timeout);
        held->setResultLimit(resultLimit);
        return held;
    }

    // Kept while few are idle, closed otherwise.
    void giveBack(std::unique_ptr<Held> held) {
        constexpr std::size_t idleKept = 4;
        const std::lock_guard lock(mutex_);
        if (idle_.size() < idleKept)
            idle_.push_back(std::move(held));
    }

private:
    const std::function<std::unique_ptr<Held>()> make_;
    std::mutex mutex_;
    std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
    qint64 resultLimit_ = 0;
    std::vector<std::unique_ptr<Held>> idle_;
};

} // namespace appserver
