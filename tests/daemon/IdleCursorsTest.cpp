// Cursors of real results of a SQLite database left unread: each reads its rest into memory
// within its limit and ends its read transaction, or says on the next fetch that the rest was
// too large; one being read is left as it is.
#include "network/IdleCursors.h"
#include "network/CursorLimit.h"

#include "RawSqlite.h"

#include <appserver/SqliteServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using appserver::Error;
using appserver::daemon::CursorLimit;
using appserver::daemon::IdleCursors;

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kPairs = QStringLiteral("SELECT A.COD_EMPL AS A, B.COD_PREN AS B FROM RL_EMTAL A "
                                      "CROSS JOIN RL_EMTAL B ORDER BY 1, 2");

class IdleCursorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db::createDemoDatabase(database);
        server = appserver::openSqliteServer(database);
    }

    appserver::BatchedResult pairs(int firstRows) {
        return server->openBatched(
            appserver::Identity{QStringLiteral("ANA"), QStringLiteral("A"), {1}}, kServer,
            QStringLiteral("DtsPGeneral"), kPairs, {}, firstRows);
    }

    // Waits up to five seconds for the cursor's place to come back.
    bool placeGivenBack() {
        for (int wait = 0; wait < 50; ++wait) {
            if (limit->take())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("quendal.db"));
    std::shared_ptr<appserver::SessionServer> server;
    std::shared_ptr<CursorLimit> limit = std::make_shared<CursorLimit>(1);
    IdleCursors idle{std::chrono::milliseconds(300)};
};

TEST_F(IdleCursorsTest, ARestLeftUnreadIsKeptAndTheLogCanBeCheckpointed) {
    const QList<appserver::Row> all = pairs(1 << 20).first.rows;
    appserver::BatchedResult opened = pairs(1);
    const auto rows = idle.watch(std::move(opened.rest), limit->take(), 1 << 24);
    // Read every 100 ms, it keeps its connection and its transaction.
    QList<appserver::Row> read = opened.first.rows;
    for (int i = 0; i < 8; ++i) {
        read += rows->next(1);
        QThread::msleep(100);
    }
    EXPECT_FALSE(limit->take());
    EXPECT_FALSE(checkpointedWhole(database));

    EXPECT_TRUE(placeGivenBack());
    EXPECT_TRUE(checkpointedWhole(database));
    for (QList<appserver::Row> batch; !(batch = rows->next(1000)).isEmpty();)
        read += batch;
    EXPECT_EQ(read, all);
}

TEST_F(IdleCursorsTest, ARestBeyondTheLimitIsDroppedAndTheNextFetchSaysSo) {
    appserver::BatchedResult opened = pairs(1);
    const auto rows = idle.watch(std::move(opened.rest), limit->take(), 4096);
    EXPECT_TRUE(placeGivenBack());
    EXPECT_TRUE(checkpointedWhole(database));
    try {
        rows->next(10);
        ADD_FAILURE() << "the rest was fetched";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), Error::Kind::Refused);
        EXPECT_TRUE(error.message().contains(QLatin1String("4096 bytes")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QLatin1String("vuelva a abrir")))
            << error.message().toStdString();
    }
}

} // namespace
