// The history through the daemon on SQLite: written under the session's user, read for the
// session's companies only.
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

} // namespace
