// A dataset left alone with records still to come reads them soon after, so that its opening
// stops holding a read transaction on the database: the write-ahead log can be checkpointed
// while the window stays open.
#include "WidgetFixture.h"

#include "RawSqlite.h"
#include "host/core/data/DataSet.h"

#include <QTest>

#include <chrono>

namespace {

using ReadAhead = WidgetFixture;

TEST_F(ReadAhead, AnOpeningLeftAloneReadsItsRecordsAndLetsTheLogBeCheckpointed) {
    const auto pairs = query(QStringLiteral("SELECT A.COD_EMPL AS A, B.COD_PREN AS B FROM "
                                            "RL_EMTAL A CROSS JOIN RL_EMTAL B"));
    pairs->Open();
    ASSERT_FALSE(pairs->AllRecordsFetched()) << "the opening should come in batches";
    const QString path = dir.filePath(QStringLiteral("quendal.db"));
    EXPECT_FALSE(checkpointedWhole(path)) << "the opening holds no read transaction";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pairs->AllRecordsFetched(); }, 10'000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(pairs->RecNo(), 1);
    EXPECT_TRUE(checkpointedWhole(path));
}

// An edit in progress is left alone: the rest comes once the record is saved or cancelled.
TEST_F(ReadAhead, NothingIsReadWhileARecordIsEdited) {
    const auto pairs = query(QStringLiteral("SELECT A.COD_EMPL AS A, B.COD_PREN AS B FROM "
                                            "RL_EMTAL A CROSS JOIN RL_EMTAL B"));
    pairs->Open();
    pairs->Edit();
    QTest::qWait(2'500);
    EXPECT_FALSE(pairs->AllRecordsFetched());
    pairs->Cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pairs->AllRecordsFetched(); }, 10'000));
}

} // namespace
