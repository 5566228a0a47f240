// Threads that each own a context (their back-end connections) and take jobs from one queue.
// Each job is for a user from an address, and one user, or one address, holds at most its share
// of the workers: its further jobs wait, and the oldest job whose user and address are within
// their shares goes first. The worker that went idle last takes the next job: its caches, and
// the database session behind its connection, are the ones still warm. An idle worker may also
// lend its context to another thread for one job.
#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver::daemon {

// Whom a job is for.
struct JobOwner {
    QString user;
    QString address;
};

// How many workers one user, and one address, may hold at once.
struct Shares {
    int perUser = 1;
    int perAddress = 1;

    // Half the workers for a user, three quarters for an address: whoever else comes finds a
    // worker free at once.
    static Shares fairPartOf(int workers) {
        const int user = std::max(1, (workers + 1) / 2);
        return {user, std::max(user, (3 * workers + 3) / 4)};
    }
};

template <typename Context> class WorkerPool {
public:
    using Job = std::function<void(Context&)>;

    // Makes the `size` contexts first, on this thread, so that a failing one (a database that
    // cannot be reached) throws before any worker starts.
    WorkerPool(int size, const std::function<std::unique_ptr<Context>()>& make, Shares shares)
        : shares_(shares) {
        std::vector<std::unique_ptr<Context>> contexts;
        for (int i = 0; i < size; ++i)
            contexts.push_back(make());
        for (std::unique_ptr<Context>& context : contexts) {
            Worker& worker = *workers_.emplace_back(std::make_unique<Worker>(std::move(context)));
            threads_.emplace_back([this, &worker] { work(worker); });
        }
    }
    // Runs the jobs still queued, within their shares, then stops every worker.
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
    Shares shares() const { return shares_; }

    // Runs `job` for `owner` on the next free worker, with that worker's context.
    void post(Job job, JobOwner owner) {
        Worker* next = nullptr;
        {
            const std::lock_guard lock(mutex_);
            const bool fits = withinShares(owner);
            jobs_.push_back({std::move(job), std::move(owner)});
            if (fits && !idle_.empty()) {
                next = idle_.back();
                idle_.pop_back();
                next->woken = true;
            }
        }
        if (next)
            next->wake.notify_one();
    }

    // Runs `job` for `owner` on this thread with the context of the worker that went idle
    // last, which sleeps on meanwhile; false, without running it, when every worker is busy or
    // the owner holds its share.
    bool runHere(const Job& job, const JobOwner& owner) {
        Worker* lent = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (idle_.empty() || !withinShares(owner))
                return false;
            lent = idle_.back();
            idle_.pop_back();
            hold(owner, +1);
        }
        job(*lent->context);
        {
            const std::lock_guard lock(mutex_);
            hold(owner, -1);
            if (!stopping_ && firstRunnable() == jobs_.end()) {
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
    struct Queued {
        Job job;
        JobOwner owner;
    };

    void work(Worker& self) {
        for (;;) {
            Queued next;
            {
                std::unique_lock lock(mutex_);
                auto runnable = firstRunnable();
                while (runnable == jobs_.end() && !stopping_) {
                    self.woken = false;
                    idle_.push_back(&self);
                    self.wake.wait(lock, [&self] { return self.woken; });
                    runnable = firstRunnable();
                }
                if (runnable == jobs_.end())
                    return;
                next = std::move(*runnable);
                jobs_.erase(runnable);
                hold(next.owner, +1);
            }
            next.job(*self.context);
            const std::lock_guard lock(mutex_);
            hold(next.owner, -1);
        }
    }

    // The oldest job within its shares. A job beyond them waits for one of its owner's, which
    // runs on a worker that comes back for it, so that even a stopping pool runs every job.
    typename std::deque<Queued>::iterator firstRunnable() {
        return std::find_if(jobs_.begin(), jobs_.end(),
                            [this](const Queued& queued) { return withinShares(queued.owner); });
    }
    bool withinShares(const JobOwner& owner) const {
        return users_.value(owner.user) < shares_.perUser &&
               addresses_.value(owner.address) < shares_.perAddress;
    }
    void hold(const JobOwner& owner, int change) {
        count(users_, owner.user, change);
        count(addresses_, owner.address, change);
    }
    static void count(QHash<QString, int>& held, const QString& key, int change) {
        if ((held[key] += change) == 0)
            held.remove(key);
    }

    const Shares shares_;
    std::mutex mutex_;
    std::deque<Queued> jobs_;
    QHash<QString, int> users_; // workers held by each user and each address
    QHash<QString, int> addresses_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_; // the last one went idle last
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace appserver::daemon
