// Turns to look for an answer before sleeping: a few threads of the process at once, however many
// ask, and a turn given back is free for the next thread.
#include <appserver/BriefLook.h>

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

using appserver::BriefLook;

// All the turns there are, taken; each taken one checked.
std::vector<std::unique_ptr<BriefLook>> everyTurn() {
    const int most = std::max(1, QThread::idealThreadCount() / 8);
    std::vector<std::unique_ptr<BriefLook>> looks;
    for (int i = 0; i < most; ++i) {
        looks.push_back(std::make_unique<BriefLook>());
        EXPECT_TRUE(*looks.back()) << "turn " << i;
    }
    return looks;
}

TEST(BriefLookTest, OneThreadInEightCoresLooksAtOnceAndATurnGivenBackIsFree) {
    std::vector<std::unique_ptr<BriefLook>> looks = everyTurn();
    // Every further thread sleeps at once, whichever thread it is, and gives back no turn.
    for (int i = 0; i < 3; ++i) {
        std::thread([] { EXPECT_FALSE(BriefLook()); }).join();
        EXPECT_FALSE(BriefLook());
    }
    looks.pop_back();
    std::thread([] { EXPECT_TRUE(BriefLook()); }).join();
    looks.clear();
    looks = everyTurn();
    EXPECT_FALSE(BriefLook());
}

} // namespace
