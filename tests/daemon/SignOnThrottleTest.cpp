// The sign-on throttle's rules, on a clock of the test's own: attempts are counted as they
// arrive, for their user and for their address, and a success clears only the user's record.
#include "SignOnThrottle.h"

#include <gtest/gtest.h>

namespace {

using appserver::daemon::SignOnThrottle;
using namespace std::chrono_literals;
using Clock = SignOnThrottle::Clock;

const Clock::time_point t0 = Clock::now();
constexpr auto patient = 1h; // a deadline that never cuts an attempt short

// When an attempt arriving at `at` may be checked, in milliseconds after t0; -1 when refused.
long long checkedAt(SignOnThrottle& throttle, const QString& user, const QString& address,
                    Clock::duration at = {}, Clock::duration deadline = patient) {
    const auto granted = throttle.arrive(user, address, t0 + at, t0 + at + deadline);
    return granted ? std::chrono::duration_cast<std::chrono::milliseconds>(*granted - t0).count()
                   : -1;
}

QString address(int i) {
    return QStringLiteral("192.0.2.%1").arg(i);
}

TEST(SignOnThrottleTest, AttemptsForOneUserArrivingTogetherAreSpacedOutAsIfEachFailed) {
    SignOnThrottle throttle;
    // From as many addresses: 0.25 s, then four times longer each time, at most 30 s.
    const std::vector<long long> expected{0, 250, 1250, 5250, 21250, 51250, 81250};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(checkedAt(throttle, QStringLiteral("ANA"), address(int(i))), expected[i])
            << "attempt " << i + 1;
    // Another user is not held back by ANA's record.
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("LUIS"), address(100)), 0);
}

TEST(SignOnThrottleTest, AttemptsFromOneAddressComeFiveAtOnceThenOneEveryTenSeconds) {
    SignOnThrottle throttle;
    for (int user = 0; user < 8; ++user)
        EXPECT_EQ(checkedAt(throttle, QStringLiteral("U%1").arg(user), address(1)),
                  user < 5 ? 0 : (user - 4) * 10'000)
            << "user " << user;
    // Another address is not held back by that one's record.
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("OTRO"), address(2)), 0);
    // After a quiet minute, the burst is there again.
    for (int user = 0; user < 5; ++user)
        EXPECT_EQ(checkedAt(throttle, QStringLiteral("V%1").arg(user), address(1), 90s), 90'000);
}

TEST(SignOnThrottleTest, AnAttemptThatWouldWaitPastItsDeadlineIsRefusedAndNotCounted) {
    SignOnThrottle throttle;
    for (int user = 0; user < 5; ++user)
        checkedAt(throttle, QStringLiteral("U%1").arg(user), address(1));
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("X"), address(1), {}, 9s), -1);
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("X"), address(1), {}, 10s), 10'000);
    // The refused one took no turn: the next is ten seconds after the one that came through.
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("Y"), address(1)), 20'000);
    // Nor did it count for its user.
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("X"), address(3), 10s), 10'250);
}

TEST(SignOnThrottleTest, ASuccessClearsItsUserAndGivesBackOnlyItsOwnTurnAtTheAddress) {
    SignOnThrottle throttle;
    const QString ana = QStringLiteral("ANA");
    for (int i = 0; i < 3; ++i)
        checkedAt(throttle, ana, address(10 + i)); // at 0, 0.25 and 1.25 s
    throttle.succeeded(ana, address(12));
    EXPECT_EQ(checkedAt(throttle, ana, address(13), 2s), 2'000);
    // Four users refused from one address, then one of them signs on there: its turn comes
    // back, the refusals of the others still count.
    for (int user = 0; user < 4; ++user)
        checkedAt(throttle, QStringLiteral("U%1").arg(user), address(1));
    const QString luis = QStringLiteral("LUIS");
    EXPECT_EQ(checkedAt(throttle, luis, address(1)), 0);
    throttle.succeeded(luis, address(1));
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("U4"), address(1)), 0);
    EXPECT_EQ(checkedAt(throttle, QStringLiteral("U5"), address(1)), 10'000);
    // Users who sign on right from one address never wait for each other.
    SignOnThrottle office;
    for (int user = 0; user < 50; ++user) {
        const QString clerk = QStringLiteral("C%1").arg(user);
        EXPECT_EQ(checkedAt(office, clerk, address(1), user * 100ms), user * 100) << user;
        office.succeeded(clerk, address(1));
    }
}

} // namespace
