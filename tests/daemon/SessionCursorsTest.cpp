// A session's cursors over real results of a SQLite database: which one a further result gives
// up, what a fetch of a given-up cursor says, and that each gives its place back.
#include "network/SessionCursors.h"
#include "network/CursorLimit.h"
#include "network/IdleCursors.h"

#include <appserver/SqliteServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using appserver::Error;
using appserver::daemon::CursorLimit;
using appserver::daemon::IdleCursors;
using appserver::daemon::SessionCursors;

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

class SessionCursorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString database = dir.filePath(QStringLiteral("quendal.db"));
        db::createDemoDatabase(database);
        server = appserver::openSqliteServer(database);
    }

    // The rest of a result of every applicant after the first, kept in `place`, a place of
    // `limit` unless given.
    quint64 keepOne(std::shared_ptr<void> place = {}) {
        appserver::BatchedResult opened = server->openBatched(
            appserver::Identity{QStringLiteral("ANA"), QStringLiteral("A"), {1}}, kServer,
            QStringLiteral("DtsPGeneral"),
            QStringLiteral("SELECT COD_EMPL FROM RL_EMPLE ORDER BY COD_EMPL"), {}, 1);
        EXPECT_TRUE(opened.rest);
        if (!place)
            place = limit->take();
        EXPECT_TRUE(place);
        return cursors.keep(idle.watch(std::move(opened.rest), std::move(place), 1 << 20),
                            QStringLiteral("DtsPGeneral"));
    }

    // Whether a further place can be taken, all of the limit's but `held` being kept.
    bool roomFor(int held) {
        std::vector<std::shared_ptr<void>> taken;
        for (int i = 0; i < held; ++i)
            taken.push_back(limit->take());
        return std::ranges::all_of(taken, [](const auto& place) { return bool(place); });
    }

    QString refusalOf(quint64 number) {
        try {
            cursors.at(number);
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), Error::Kind::NotFound);
            return error.message();
        }
        return {};
    }

    QTemporaryDir dir;
    std::shared_ptr<appserver::SessionServer> server;
    std::shared_ptr<CursorLimit> limit = std::make_shared<CursorLimit>(4);
    IdleCursors idle;
    SessionCursors cursors;
};

TEST_F(SessionCursorsTest, AFifthResultGivesUpTheOneReadLongestAgoAndItsPlace) {
    std::vector<quint64> numbers;
    for (int i = 0; i < 4; ++i)
        numbers.push_back(keepOne());
    EXPECT_FALSE(limit->take()) << "four kept cursors hold the four places";
    // Reading the first makes the second the one read longest ago.
    EXPECT_FALSE(cursors.at(numbers[0]).rows->next(2).isEmpty());
    const quint64 last = keepOne(std::make_shared<int>(0)); // a place of its own
    EXPECT_TRUE(roomFor(1)) << "the given-up cursor gave its place back";
    EXPECT_EQ(refusalOf(numbers[1]),
              QStringLiteral("El resto de las filas ya no está disponible en el servidor de "
                             "aplicaciones; vuelva a abrir los datos."));
    for (const quint64 kept : {numbers[0], numbers[2], numbers[3], last})
        EXPECT_EQ(refusalOf(kept), QString()) << kept;
    EXPECT_GT(last, numbers[3]);
}

TEST_F(SessionCursorsTest, AReleasedCursorIsGoneAndItsNumberIsNeverGivenAgain) {
    const quint64 first = keepOne();
    const quint64 second = keepOne();
    cursors.release(first);
    cursors.release(first); // a second release, or one of a number never given, is harmless
    cursors.release(second + 100);
    EXPECT_FALSE(refusalOf(first).isEmpty());
    EXPECT_EQ(refusalOf(second), QString());
    EXPECT_TRUE(roomFor(3));
    EXPECT_GT(keepOne(), second);
}

} // namespace
