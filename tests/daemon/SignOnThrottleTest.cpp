// The sign-on throttle's rules, on a clock of the test's own: one attempt of a user and two of
// an address checked at a time, each counted before its check; refusals space out the user's
// next attempts and use up the address's; a success clears only the user's record.
#include "sign-on/SignOnThrottle.h"

#include <gtest/gtest.h>

namespace {

using appserver::daemon::SignOnThrottle;
using namespace std::chrono_literals;
using Clock = SignOnThrottle::Clock;
using Result = SignOnThrottle::Result;

const Clock::time_point t0 = Clock::now();

QString address(int i) {
    return QStringLiteral("192.0.2.%1").arg(i);
}

class SignOnThrottleTest : public ::testing::Test {
protected:
    // Attempt `id` at `at` after t0: 0 when it may be checked, the milliseconds after t0 when
    // it may ask again, or -1 when it waits for a check to end.
    long long admit(quintptr id, const QString& user, const QString& from,
                    Clock::duration at = {}) {
        const SignOnThrottle::Turn turn =
            throttle.admit(user, from, t0 + at, id, [this, id] { woken.push_back(id); });
        if (turn.now)
            return 0;
        return turn.askAgainAt
                   ? std::chrono::duration_cast<std::chrono::milliseconds>(*turn.askAgainAt - t0)
                         .count()
                   : -1;
    }
    void finish(const QString& user, const QString& from, Result result, Clock::duration at = {}) {
        throttle.finished(user, from, result, t0 + at);
    }
    // Attempt `id`, asked again at the time it is told, refused once checked; when it was.
    Clock::duration refusedWhenItsTurnCame(quintptr id, const QString& user, const QString& from,
                                           Clock::duration at) {
        const long long askAgain = admit(id, user, from, at);
        EXPECT_GE(askAgain, 0);
        if (askAgain > 0) {
            at = std::chrono::milliseconds(askAgain);
            EXPECT_EQ(admit(id, user, from, at), 0);
        }
        finish(user, from, Result::Refused, at);
        return at;
    }

    SignOnThrottle throttle;
    std::vector<quintptr> woken;
};

TEST_F(SignOnThrottleTest, AUserHasOneAttemptCheckedAtATimeAndEachRefusalSpacesOutTheNext) {
    const QString ana = QStringLiteral("ANA");
    ASSERT_EQ(admit(1, ana, address(1)), 0);
    // Sent together from elsewhere, the second waits for the first's check, in any case.
    EXPECT_EQ(admit(2, QStringLiteral("ana"), address(2)), -1);
    EXPECT_EQ(admit(3, QStringLiteral("LUIS"), address(3)), 0);
    finish(ana, address(1), Result::Refused);
    EXPECT_EQ(woken, std::vector<quintptr>{2});
    EXPECT_EQ(admit(2, QStringLiteral("Ana"), address(2)), 250);
    // 0.25 s after a refusal, four times longer after each next one, at most 30 s; each from a
    // fresh address, so that only the user's rule holds them back.
    const std::vector<long long> delays{250, 1000, 4000, 16000, 30000, 30000};
    auto at = Clock::duration{};
    for (std::size_t i = 0; i < delays.size(); ++i) {
        const long long next = admit(2, ana, address(int(10 + i)), at);
        EXPECT_EQ(next,
                  std::chrono::duration_cast<std::chrono::milliseconds>(at).count() + delays[i])
            << "after refusal " << i + 1;
        at = std::chrono::milliseconds(next);
        ASSERT_EQ(admit(2, ana, address(int(10 + i)), at), 0);
        finish(ana, address(int(10 + i)), Result::Refused, at);
    }
}

TEST_F(SignOnThrottleTest, AnAddressHasTwoChecksAtATimeAndFiveRefusalsThenOneEveryTenSeconds) {
    const QString office = address(1);
    EXPECT_EQ(admit(1, QStringLiteral("A"), office), 0);
    EXPECT_EQ(admit(2, QStringLiteral("B"), office), 0);
    EXPECT_EQ(admit(3, QStringLiteral("C"), office), -1);
    finish(QStringLiteral("A"), office, Result::Refused);
    EXPECT_EQ(woken, std::vector<quintptr>{3});
    EXPECT_EQ(admit(3, QStringLiteral("C"), office), 0);
    finish(QStringLiteral("B"), office, Result::Refused);
    finish(QStringLiteral("C"), office, Result::Refused);
    for (int user = 0; user < 2; ++user)
        refusedWhenItsTurnCame(10, QStringLiteral("U%1").arg(user), office, {});
    // Five refusals used the burst up: one every ten seconds from now on.
    EXPECT_EQ(admit(4, QStringLiteral("D"), office), 10'000);
    EXPECT_EQ(admit(4, QStringLiteral("D"), office, 10s), 0);
    finish(QStringLiteral("D"), office, Result::Refused, 10s);
    EXPECT_EQ(admit(5, QStringLiteral("E"), office, 10s), 20'000);
    // Another address is not held back; after a quiet minute the burst is back.
    EXPECT_EQ(admit(6, QStringLiteral("E"), address(2), 10s), 0);
    EXPECT_EQ(admit(7, QStringLiteral("F"), office, 70s), 0);
}

TEST_F(SignOnThrottleTest, ASuccessClearsItsUserAndGivesBackOnlyItsOwnTurnAtTheAddress) {
    const QString ana = QStringLiteral("ANA");
    auto at = Clock::duration{};
    for (int i = 0; i < 3; ++i)
        at = refusedWhenItsTurnCame(1, ana, address(10 + i), at);
    EXPECT_EQ(at, 1250ms);
    ASSERT_EQ(admit(1, ana, address(13), 6s), 0);
    finish(ana, address(13), Result::Succeeded, 6s);
    EXPECT_EQ(admit(1, ana, address(14), 6s), 0);
    finish(ana, address(14), Result::Refused, 6s);
    EXPECT_EQ(admit(1, ana, address(14), 6s), 6'250);
    // Four users refused from one address, then one who signs on there: its turn comes back,
    // the refusals of the others still count.
    const QString office = address(1);
    for (int user = 0; user < 4; ++user)
        refusedWhenItsTurnCame(2, QStringLiteral("U%1").arg(user), office, {});
    ASSERT_EQ(admit(3, QStringLiteral("LUIS"), office), 0);
    finish(QStringLiteral("LUIS"), office, Result::Succeeded);
    ASSERT_EQ(admit(4, QStringLiteral("U4"), office), 0);
    finish(QStringLiteral("U4"), office, Result::Refused);
    EXPECT_EQ(admit(5, QStringLiteral("U5"), office), 10'000);
}

TEST_F(SignOnThrottleTest, SignOnsThatSucceedOrGoUncheckedNeverWaitForTime) {
    // Fifty clerks of one office sign on together: two at a time, none waiting for a turn.
    std::vector<quintptr> waiting;
    int checked = 0;
    for (quintptr clerk = 0; clerk < 50; ++clerk)
        if (admit(clerk, QStringLiteral("C%1").arg(clerk), address(1)) == -1)
            waiting.push_back(clerk);
    EXPECT_EQ(waiting.size(), 48u);
    for (int round = 0; round < 100 && checked < 50; ++round) {
        finish(QStringLiteral("C%1").arg(checked), address(1),
               checked % 2 ? Result::Succeeded : Result::Unchecked);
        ++checked;
        std::vector<quintptr> again;
        std::swap(again, woken);
        for (const quintptr clerk : again)
            EXPECT_LE(admit(clerk, QStringLiteral("C%1").arg(clerk), address(1)), 0) << clerk;
    }
    EXPECT_EQ(checked, 50);
    // A withdrawn attempt is never woken.
    ASSERT_EQ(admit(100, QStringLiteral("ANA"), address(2)), 0);
    ASSERT_EQ(admit(101, QStringLiteral("ANA"), address(3)), -1);
    throttle.withdraw(101);
    finish(QStringLiteral("ANA"), address(2), Result::Refused);
    EXPECT_TRUE(woken.empty());
}

} // namespace
