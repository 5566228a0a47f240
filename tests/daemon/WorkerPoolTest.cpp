// The worker pool's shares: one user, or one address, holds at most its part of the workers
// while others' jobs run at once; what waits runs as soon as the share allows.
#include "network/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using appserver::daemon::JobOwner;
using appserver::daemon::Shares;
using appserver::daemon::WorkerPool;
using namespace std::chrono_literals;

struct NoContext {};

// Jobs that hold their worker until released, counting how many run at once per owner.
class Jobs {
public:
    explicit Jobs(Shares shares, int workers = 4)
        : pool_(
              workers, [] { return std::make_unique<NoContext>(); }, shares) {}
    ~Jobs() { release(); }

    // Posts a job for `owner` that runs until release(); the future is set once it starts.
    std::shared_future<void> hold(const JobOwner& owner) {
        auto started = std::make_shared<std::promise<void>>();
        std::shared_future<void> future = started->get_future().share();
        pool_.post(
            [this, started](NoContext&) {
                started->set_value();
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return free_; });
            },
            owner);
        return future;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }
    WorkerPool<NoContext>& pool() { return pool_; }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
    WorkerPool<NoContext> pool_; // last: its workers stop before the rest goes
};

bool startsSoon(const std::shared_future<void>& job) {
    return job.wait_for(5s) == std::future_status::ready;
}
bool waits(const std::shared_future<void>& job) {
    return job.wait_for(200ms) == std::future_status::timeout;
}

TEST(WorkerPoolTest, FairPartsLeaveWorkersForOthers) {
    const std::vector<std::tuple<int, int, int>> parts{
        {1, 1, 1}, {2, 1, 2}, {4, 2, 3}, {15, 8, 12}, {16, 8, 12}};
    for (const auto& [workers, user, address] : parts) {
        const Shares shares = Shares::fairPartOf(workers);
        EXPECT_EQ(shares.perUser, user) << workers;
        EXPECT_EQ(shares.perAddress, address) << workers;
    }
}

TEST(WorkerPoolTest, AUserBeyondItsShareWaitsWhileAnotherRunsAtOnce) {
    Jobs jobs(Shares{2, 4});
    const JobOwner hog{QStringLiteral("HOG"), QStringLiteral("192.0.2.1")};
    std::vector<std::shared_future<void>> hogs;
    for (int i = 0; i < 6; ++i)
        hogs.push_back(jobs.hold(hog));
    EXPECT_TRUE(startsSoon(hogs[0]) && startsSoon(hogs[1]));
    EXPECT_TRUE(waits(hogs[2]));
    // Queued after the hog's, another user's job goes first, on a worker left free; and the
    // hog cannot take a free worker on another thread either.
    EXPECT_TRUE(startsSoon(jobs.hold({QStringLiteral("ANA"), QStringLiteral("192.0.2.2")})));
    EXPECT_FALSE(jobs.pool().runHere([](NoContext&) {}, hog));
    bool ran = false;
    EXPECT_TRUE(jobs.pool().runHere([&](NoContext&) { ran = true; },
                                    {QStringLiteral("LUIS"), QStringLiteral("192.0.2.3")}));
    EXPECT_TRUE(ran);
    jobs.release();
    for (const auto& job : hogs)
        EXPECT_TRUE(startsSoon(job));
}

TEST(WorkerPoolTest, AnAddressBeyondItsShareWaitsWhateverItsUsers) {
    Jobs jobs(Shares{2, 3});
    const QString office = QStringLiteral("192.0.2.1");
    std::vector<std::shared_future<void>> started;
    for (int user = 0; user < 3; ++user)
        started.push_back(jobs.hold({QStringLiteral("U%1").arg(user), office}));
    for (const auto& job : started)
        EXPECT_TRUE(startsSoon(job));
    const auto fourth = jobs.hold({QStringLiteral("U3"), office});
    EXPECT_TRUE(waits(fourth));
    EXPECT_TRUE(startsSoon(jobs.hold({QStringLiteral("U3"), QStringLiteral("192.0.2.2")})));
    jobs.release();
    EXPECT_TRUE(startsSoon(fourth));
}

TEST(WorkerPoolTest, EveryJobRunsWhenSharesKeepManyWaiting) {
    std::atomic<int> running = 0, most = 0, done = 0;
    {
        WorkerPool<NoContext> pool(
            4, [] { return std::make_unique<NoContext>(); }, Shares{1, 4});
        for (int i = 0; i < 200; ++i)
            pool.post(
                [&](NoContext&) {
                    most = std::max(most.load(), ++running);
                    std::this_thread::sleep_for(100us);
                    --running;
                    ++done;
                },
                {QStringLiteral("U%1").arg(i % 2), QStringLiteral("192.0.2.1")});
    }
    EXPECT_EQ(done, 200);
    EXPECT_LE(most, 2);
}

} // namespace
