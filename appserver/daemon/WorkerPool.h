// Threads that each own a context (their back-end connections) and take jobs from one queue in
// order of arrival. The worker that went idle last takes the next job: its caches, and the
// database session behind its connection, are the ones still warm.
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
        for (std::unique_ptr<Context>& context : contexts) {
            Worker& worker = *workers_.emplace_back(std::make_unique<Worker>());
            threads_.emplace_back(
                [this, &worker, owned = std::move(context)] { work(worker, *owned); });
        }
    }
    // Runs the jobs still queued, then stops every worker.
    ~WorkerPool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            for (Worker* worker : idle_)
                worker->woken = true;
        }
        for (const std::unique_ptr<Worker>& worker : workers_)
            worker->wake.notify_one();
        for (std::thread& thread : threads_)
            thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return int(threads_.size()); }

    // Runs `job` on the next free worker, with that worker's context.
    void post(Job job) {
        Worker* next = nullptr;
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!idle_.empty()) {
                next = idle_.back();
                idle_.pop_back();
                next->woken = true;
            }
        }
        if (next)
            next->wake.notify_one();
    }

private:
    struct Worker {
        std::condition_variable wake;
        bool woken = false;
    };

    void work(Worker& self, Context& context) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                while (jobs_.empty() && !stopping_) {
                    self.woken = false;
                    idle_.push_back(&self);
                    self.wake.wait(lock, [&self] { return self.woken; });
                }
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job(context);
        }
    }

    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_; // the last one went idle last
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace appserver::daemon
