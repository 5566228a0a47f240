// The history and conflicts through the daemon on SQLite: changes written under the session's
// user, history read for the session's companies only, conflicts that name who changed the row.
#include "ConflictScenario.h"
#include "DaemonProcess.h"
#include "HistoryScenario.h"

namespace {

class DaemonHistoryTest : public DaemonFixture {};

TEST_F(DaemonHistoryTest, ChangesAreRecordedUnderTheSessionsUserAndReadForItsCompanies) {
    ASSERT_EQ(addUser(QStringLiteral("LUIS"), kPassword, QStringLiteral("2")).exitCode, 0);
    startDaemon();
    const auto ana = signedOn();
    const auto luis = connect();
    luis->signOn({QStringLiteral("LUIS"), kPassword, 2});
    history_scenario::expectHistoryForTheSessionsCompaniesOnly(*ana, QStringLiteral("ANA"), *luis);
}

TEST_F(DaemonHistoryTest, AConflictingPostNamesTheOtherSessionsUser) {
    ASSERT_EQ(addUser(QStringLiteral("LUIS"), kPassword, QStringLiteral("1")).exitCode, 0);
    startDaemon();
    const auto luis = connect();
    luis->signOn({QStringLiteral("LUIS"), kPassword, 1});
    conflict_scenario::expectConflictSeenAndResolved(signedOn(), *luis, QStringLiteral("LUIS"));
}

} // namespace
