// The history that the server keeps of every applied change, on either engine: written with the
// change, found by key, out of the client statements' reach.
#include "EngineServer.h"
#include "HistoryScenario.h"

using appserver::ChangeKind;
using appserver::Error;
using history_scenario::expectHistoryOfInsertChangeDelete;
using history_scenario::historyLines;

namespace {

// Every test starts with a server signed on as LOCAL for company 1; that is the user the history
// must name, whatever ACT_USUA a row carries.
class HistoryTest : public EngineServer {
protected:
    void SetUp() override {
        EngineServer::SetUp();
        if (!IsSkipped())
            server->signOn({QStringLiteral("LOCAL"), {}, 1});
    }

    // Counts the rows past the server, since its own statements are refused access to this table.
    // The count covers all keys, so it also shows rows recorded under an unexpected one.
    int historyRows() const {
        return raw(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO")).value(0).value(0).toInt();
    }
};

TEST_P(HistoryTest, InsertChangeAndDeleteAreRecordedUnderTheSignedOnUserAndFoundByKey) {
    const QVariantMap deleted = expectHistoryOfInsertChangeDelete(*server, QStringLiteral("LOCAL"));
    // Another server on the same database reads the same history.
    const auto other = newServer();
    // The reader signs on as somebody else: the history belongs to the row and not to the user who
    // made the change.
    other->signOn({QStringLiteral("OTRO"), {}, 1});
    EXPECT_EQ(historyLines(*other, deleted).size(), 14);
    // A session of other companies sees nothing of it, not even that it exists.
    const auto shared = newSessions();
    // Opens the history of the same deleted row for a session with the given companies. The row
    // belongs to company 1, so only a list that contains 1 may return its lines, wherever in the
    // list it stands; an empty list grants none.
    const auto shown = [&](const QList<int>& companies) {
        return shared
            ->open(appserver::Identity{QStringLiteral("OTRO"), QStringLiteral("U"), companies},
                   kServer, QStringLiteral("DtsPHistorial"), {},
                   history_scenario::keyParams(deleted))
            .rows.size();
    };
    EXPECT_EQ(shown({2, 3}), 0);
    EXPECT_EQ(shown({}), 0);
    EXPECT_EQ(shown({2, 1}), 14);
}

TEST_P(HistoryTest, AChangedKeyIsFoundUnderTheOldKeyAndTheNewOne) {
    const QVariantMap stored = firstAssignment();
    // A free garment is needed, as a move onto an assigned one would be refused as a duplicate and
    // leave no history.
    const auto free = raw(
        QStringLiteral(
            "SELECT P.COD_PREN FROM BI_PREND P WHERE P.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM "
            "RL_EMTAL T WHERE T.COD_EMPR = 1 AND T.COD_EMPL = %1 AND T.COD_PREN = P.COD_PREN) "
            "LIMIT 1")
            .arg(stored.value("COD_EMPL").toDouble(), 0, 'f', 0));
    ASSERT_EQ(free.size(), 1);
    QVariantMap moved = stored;
    moved.insert(QStringLiteral("COD_PREN"), free[0][0].toDouble());
    // The old size may not exist for the new garment, so it is cleared to keep the move valid.
    moved.insert(QStringLiteral("COD_TALL"), QVariant());
    server->apply(kServer, QStringLiteral("DtsPRlEmtal"), {ChangeKind::Update, stored, moved});
    const QString change = QStringLiteral("U COD_PREN %1 -> %2 by LOCAL")
                               .arg(stored.value("COD_PREN").toDouble(), 0, 'f', 0)
                               .arg(free[0][0].toDouble(), 0, 'f', 0);
    // The same line has to turn up under both keys, so whoever knows only the old garment or only
    // the new one still finds the move.
    EXPECT_TRUE(historyLines(*server, stored).contains(change));
    EXPECT_TRUE(historyLines(*server, moved).contains(change));
}

TEST_P(HistoryTest, RefusedChangesLeaveNoHistory) {
    QVariantMap stored = firstAssignment();
    // This changes the row past the server, so it adds no history itself and makes the copy read
    // before it stale.
    rawExec(QStringLiteral("UPDATE RL_EMTAL SET CAS_CONT = 7 WHERE COD_EMPR = 1 AND COD_EMPL = "
                           "%1 AND COD_PREN = %2")
                .arg(stored.value("COD_EMPL").toDouble(), 0, 'f', 0)
                .arg(stored.value("COD_PREN").toDouble(), 0, 'f', 0));
    QVariantMap mine = stored;
    mine.insert(QStringLiteral("CAS_CONT"), 3);
    errorOf(Error::Kind::Conflict, [&] {
        server->apply(kServer, QStringLiteral("DtsPRlEmtal"), {ChangeKind::Update, stored, mine});
    });
    QVariantMap unknownSize = stored;
    unknownSize.insert(QStringLiteral("COD_TALL"), QStringLiteral("ZZZ"));
    // The copy is brought up to date with the 7 stored above. Otherwise the second change would
    // fail as a conflict and never reach the check of its size.
    stored.insert(QStringLiteral("CAS_CONT"), 7);
    errorOf(Error::Kind::Refused, [&] {
        server->apply(kServer, QStringLiteral("DtsPRlEmtal"),
                      {ChangeKind::Update, stored, unknownSize});
    });
    EXPECT_EQ(historyRows(), 0);
}

TEST_P(HistoryTest, AChangeWhoseHistoryCannotBeWrittenIsNotKept) {
    // Each engine's own way to make the next history row fail.
    const QString failHistory =
        onSqlite() ? QStringLiteral("CREATE TRIGGER GN_HISTO_LLENO BEFORE INSERT ON GN_HISTO "
                                    "BEGIN SELECT RAISE(ABORT, 'historial lleno'); END")
                   : QStringLiteral("ALTER TABLE GN_HISTO ADD CONSTRAINT GN_HISTO_LLENO "
                                    "CHECK (HIS_OPER IS NULL) NOT VALID");
    // On SQLite the trigger aborts the insert. On PostgreSQL the constraint demands a null
    // HIS_OPER, which a history row does not have, and NOT VALID spares the rows already there
    // from the check. The shared scenario then compares snapshots around its changes: if the
    // history fails, the change itself must be rolled back.
    history_scenario::expectNoChangeKeptWithoutItsHistory(
        *server, [&] { rawExec(failHistory); }, [&] { return snapshot(); });
    EXPECT_EQ(historyRows(), 0);
}

TEST_P(HistoryTest, ClientStatementsNeitherReadNorWriteTheHistory) {
    expectHistoryOfInsertChangeDelete(*server, QStringLiteral("LOCAL"));
    // The statements cover a plain read, a read hidden in a join with a permitted table, and the
    // three ways to write.
    for (const char* sql :
         {"SELECT * FROM GN_HISTO", "SELECT COUNT(*) FROM RL_EMTAL, GN_HISTO",
          "DELETE FROM GN_HISTO", "UPDATE GN_HISTO SET COD_USUA = 'X'",
          "INSERT INTO GN_HISTO (HIS_TABL, HIS_LLAV, COD_EMPR, COD_USUA, HIS_HORA, HIS_OPER, "
          "HIS_COLU) VALUES ('RL_EMTAL', '1', 1, 'X', '2020-01-01', 'U', 'COD_TALL')"})
        errorOf(Error::Kind::Refused,
                [&] { open(QStringLiteral("DtsPGeneral"), QString::fromLatin1(sql)); });
    // The 14 rows of the scenario are all still there and no forged one was added.
    EXPECT_EQ(historyRows(), 14);
}

TEST_P(HistoryTest, AnIncompleteKeyIsRefused) {
    // COD_PREN is missing. Searching with the two other columns would match every garment of the
    // applicant, so the request is refused instead.
    errorOf(Error::Kind::Refused, [&] {
        open(QStringLiteral("DtsPHistorial"), {},
             {{QStringLiteral("COD_EMPR"), 1}, {QStringLiteral("COD_EMPL"), 5.0}});
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
