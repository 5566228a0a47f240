// Client statements may only read: the engine refuses everything else and stops runaway queries.
#include "ServerFixture.h"
#include "StatementBounds.h"

#include <QElapsedTimer>
#include <QFileInfo>

using appserver::Error;

namespace {

class ReadOnlyTest : public ServerFixture {};

TEST_F(ReadOnlyTest, StatementsThatWouldChangeAnythingAreRefusedAndChangeNothing) {
    // The ATTACH case names a file that does not exist yet, so its absence at the end shows that
    // the statement created nothing.
    const QString attached = dir.filePath(QStringLiteral("otra.db"));
    // The cases include statements that a look at the first word would let through: a DELETE
    // behind a WITH, and a second statement behind a SELECT. Two plain reads in one text are
    // refused as well, and so is a blank text. Several providers appear because the rule must not
    // depend on which one is asked.
    const struct {
        const char* provider;
        QString sql;
    } cases[] = {
        {"DtsPTemporal", QStringLiteral("UPDATE RL_EMTAL SET COD_TALL = 'XL'")},
        {"DtsPTemporal", QStringLiteral("DELETE FROM RL_EMTAL")},
        {"DtsPTemporal",
         QStringLiteral("INSERT INTO GN_NOTAS (FORMA, COD_USUA) VALUES ('a', 'b')")},
        {"DtsPTemporal", QStringLiteral("SELECT 1; DELETE FROM RL_EMTAL")},
        {"DtsPTemporal", QStringLiteral("SELECT 1;\nSELECT 2")},
        {"DtsPTemporal", QStringLiteral("ATTACH DATABASE '%1' AS otra").arg(attached)},
        {"DtsPTemporal", QStringLiteral("PRAGMA user_version = 7")},
        {"DtsPTemporal", QStringLiteral("PRAGMA journal_mode = DELETE")},
        {"DtsPTemporal", QStringLiteral("CREATE TABLE X (A INTEGER)")},
        {"DtsPTemporal", QStringLiteral("CREATE TEMP TABLE X (A INTEGER)")},
        {"DtsPTemporal", QStringLiteral("DROP TABLE RL_EMTAL")},
        {"DtsPTemporal", QStringLiteral("BEGIN")},
        {"DtsPTemporal", QStringLiteral("WITH D AS (SELECT 1) DELETE FROM RL_EMTAL")},
        {"DtsPTemporal", QStringLiteral("SELECT load_extension('libnada')")},
        {"DtsPTemporal", QStringLiteral("   ")},
        {"DtsPRlEmtal", QStringLiteral("DELETE FROM RL_EMTAL")},
        {"DtsPGeneral", QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = 'X'")},
        {"DtsPBiPrtal", QStringLiteral("SELECT * FROM BI_PRTAL; DROP TABLE BI_PRTAL")},
        {"DtsPNomTalpren", QStringLiteral("REPLACE INTO BI_PRTAL VALUES (1, 1, 'S', 'X')")},
    };
    const QString before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const QString message =
            errorOf(Error::Kind::Refused, [&] { open(QString::fromLatin1(c.provider), c.sql); });
        EXPECT_FALSE(message.isEmpty());
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(attached));
    // The server's own connection was not affected either.
    EXPECT_EQ(raw(QStringLiteral("PRAGMA journal_mode"))[0][0].toString(), QStringLiteral("wal"));
}

TEST_F(ReadOnlyTest, TheSignOnTablesCannotBeReadByClientStatements) {
    // The tables are recognised in lower case too, and in a subquery that returns none of their
    // columns.
    for (const char* sql :
         {"SELECT HASH FROM GN_USUAR", "SELECT * FROM gn_usemp",
          "SELECT COUNT(*) FROM RL_EMTAL WHERE EXISTS (SELECT 1 FROM GN_USUAR)"}) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(errorOf(Error::Kind::Refused, [&] {
                         open(QStringLiteral("DtsPGeneral"), QString::fromLatin1(sql));
                     }).isEmpty());
    }
}

// Functions that reach the connection's or the process's state are refused by name; ordinary
// ones of every kind run.
TEST_F(ReadOnlyTest, OnlyFunctionsThatComputeFromTheirArgumentsRun) {
    for (const char* function : {"fts3_tokenizer('simple')", "changes()", "total_changes()",
                                 "last_insert_rowid()", "sqlite_compileoption_used('DEBUG')"}) {
        SCOPED_TRACE(function);
        const QString message = errorOf(Error::Kind::Refused, [&] {
            open(QStringLiteral("DtsPGeneral"),
                 QStringLiteral("SELECT %1 AS F FROM GN_EMPRE").arg(QLatin1String(function)));
        });
        // The part before the first parenthesis is the bare name, for example changes from
        // changes(), and the message has to mention it.
        EXPECT_TRUE(message.contains(QString::fromLatin1(function).section(u'(', 0, 0)))
            << message.toStdString();
    }
    // Mixes scalar, date, JSON, aggregate and window functions in one statement, so that a refusal
    // of any of them fails the test.
    const auto computed = open(
        QStringLiteral("DtsPGeneral"),
        QStringLiteral("SELECT abs(-2) + length(upper('ab')) + instr('abc', 'c') + "
                       "CAST(strftime('%d', date('2026-01-05')) AS INTEGER) + "
                       "json_array_length('[1,2]') + round(sqrt(16)) + coalesce(NULL, 1) AS N, "
                       "group_concat(COD_EMPR) AS G, row_number() OVER () AS R FROM GN_EMPRE"));
    // group_concat is an aggregate without GROUP BY, so all rows of GN_EMPRE collapse into one. N
    // is the sum of the seven scalar results in the order they are written, 19.
    ASSERT_EQ(computed.rows.size(), 1);
    EXPECT_EQ(computed.rows[0][0].toInt(), 2 + 2 + 3 + 5 + 2 + 4 + 1);
}

TEST_F(ReadOnlyTest, StatementsAndResultsAreBoundedBeforeTheyCostMemory) {
    // Lowered so that the endless query reaches it soon. Each row carries 200 characters in T, so
    // 262144 characters are passed after about 1310 rows. The recursion has no end condition and
    // would never finish by itself.
    server->sessions().setResultLimit(256 * 1024);
    expectStatementsBounded(
        [&](const QString& sql, const appserver::Params& params) {
            return open(QStringLiteral("DtsPGeneral"), sql, params);
        },
        QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM R) "
                       "SELECT X, printf('%.200c', 'x') AS T FROM R"));
}

TEST_F(ReadOnlyTest, TrailingSemicolonsBlanksAndCommentsAreNotASecondStatement) {
    // Each text must also run and return its single row, not merely escape the refusal.
    for (const QString& sql :
         {QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 1 ;  \r\n"),
          QStringLiteral("SELECT 1; -- fin"), QStringLiteral("SELECT 1; /* fin */ ;")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(open(QStringLiteral("DtsPTemporal"), sql).rows.size(), 1);
    }
}

TEST_F(ReadOnlyTest, RunawayQueryIsStoppedAtTheDeadlineAndTheServerCarriesOn) {
    // The limit stays at 200 ms for the rest of the test, so the bounded query at the end has to
    // finish within it.
    server->setStatementTimeout(std::chrono::milliseconds(200));
    const QString before = snapshot();
    QElapsedTimer clock;
    clock.start();
    // The count over an endless recursion never produces a row, so the query has to be interrupted
    // while the engine is still working on its first result.
    const QString message = errorOf(Error::Kind::Timeout, [&] {
        open(QStringLiteral("DtsPTemporal"),
             QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM R) "
                            "SELECT count(*) FROM R"));
    });
    // The upper bound leaves room for a slow machine. The lower one, a little under the 200 ms
    // limit, shows that the query really ran until the deadline and was not turned away at the
    // start.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(snapshot(), before);

    // A bounded recursive query is an ordinary read.
    const auto counted = open(QStringLiteral("DtsPTemporal"),
                              QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X "
                                             "+ 1 FROM R WHERE X < 1000) SELECT count(*) FROM R"));
    // X starts at 1 and the last step goes from 999 to 1000, which makes 1000 rows.
    EXPECT_EQ(counted.rows[0][0].toInt(), 1000);
}

} // namespace
