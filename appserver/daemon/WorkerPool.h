// Threads that each own a context (their back-end connections) and take jobs from one queue in
// order of arrival. The worker that went idle last takes the next job: its caches, and the
// database session behind its connection, are the ones still warm. An idle worker may also lend
// its context to another thread for one job.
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
            Worker& worker = *workers_.emplace_back(std::make_unique<Worker>(std::move(context)));
            threads_.emplace_back([this, &worker] { work(worker); });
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

    // Runs `job` on this thread with the context of the worker that went idle last, which
    // sleeps on meanwhile; false, without running it, when every worker is busy.
    bool runHere(const Job& job) {
        Worker* lent = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (idle_.empty())
                return false;
            lent = idle_.back();
            idle_.pop_back();
        }
        job(*lent->context);
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty() && !stopping_) {
                idle_.push_back(lent);
                return true;
            }
            lent->woken = true;
        }
        lent->wake.notify_one();
        return true;
    }

private:
    struct Worker {
        explicit Worker(std::unique_ptr<Context> owned) : context(std::move(owned)) {}
        const std::unique_ptr<Context> context;
        std::condition_variable wake;
        bool woken = false;
    };

    void work(Worker& self) {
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
            job(*self.context);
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
