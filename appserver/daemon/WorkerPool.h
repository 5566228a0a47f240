// Threads that each own a context (their back-end connections) and take jobs from one queue in
// order of arrival.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver::daemon {

template <typename Context> class WorkerPool {
public:
    using Job = std::function<void(Context&)>;

    // Makes the `size` contexts first, on this thread, so that a failing one (a database that
    // cannot be reached) throws before any worker starts.
    WorkerPool(int size, const std::function<std::unique_ptr<Context>()>& make) {
        std::vector<std::unique_ptr<Context>> contexts;
        for (int i = 0; i < size; ++i)
            contexts.push_back(make());
        for (std::unique_ptr<Context>& context : contexts)
            threads_.emplace_back([this, owned = std::move(context)] { work(*owned); });
    }
    // Runs the jobs still queued, then stops every worker.
    ~WorkerPool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return int(threads_.size()); }

    // Runs `job` on the next free worker, with that worker's context.
    void post(Job job) {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void work(Context& context) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job(context);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace appserver::daemon
