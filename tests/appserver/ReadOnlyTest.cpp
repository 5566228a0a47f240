// Client statements may only read, on either engine: the engine refuses everything else and
// stops runaway queries.
#include "EngineServer.h"
#include "ServerFixture.h"
#include "StatementBounds.h"

#include <QElapsedTimer>
#include <QFileInfo>

using appserver::Error;

namespace {

// Sends client statements through the server and expects either rows or an error of a given kind,
// with the engine chosen by the test parameter. Where the engines' languages differ, onSqlite()
// picks the statement or adds cases. Tests that could alter data take a snapshot first and compare
// it at the end, so a refusal that came too late would show. After a refusal or a timeout an
// ordinary query follows, because the server must remain usable. A separate SQLite suite at the
// end covers which built-in functions may run.
class ReadOnlyTest : public EngineServer {};

// The statement is a QString because one case is completed at run time with a file path.
struct Statement {
    const char* provider;
    QString sql;
};

TEST_P(ReadOnlyTest, StatementsThatWouldChangeAnythingAreRefusedAndChangeNothing) {
    // Target of the ATTACH case. The file must still not exist when the loop is over.
    const QString attached = dir.filePath(QStringLiteral("otra.db"));
    // The common cases cover plain writes, a write after a harmless SELECT, two reads in one text,
    // schema changes, a transaction start, a write behind WITH and a blank text. They go through
    // several providers, since the rule does not belong to one of them.
    QList<Statement> cases{
        {"DtsPTemporal", QStringLiteral("UPDATE RL_EMTAL SET COD_TALL = 'XL'")},
        {"DtsPTemporal", QStringLiteral("DELETE FROM RL_EMTAL")},
        {"DtsPTemporal",
         QStringLiteral("INSERT INTO GN_NOTAS (FORMA, COD_USUA) VALUES ('a', 'b')")},
        {"DtsPTemporal", QStringLiteral("SELECT 1; DELETE FROM RL_EMTAL")},
        {"DtsPTemporal", QStringLiteral("SELECT 1;\nSELECT 2")},
        {"DtsPTemporal", QStringLiteral("CREATE TABLE X (A INTEGER)")},
        {"DtsPTemporal", QStringLiteral("CREATE TEMP TABLE X (A INTEGER)")},
        {"DtsPTemporal", QStringLiteral("DROP TABLE RL_EMTAL")},
        {"DtsPTemporal", QStringLiteral("BEGIN")},
        {"DtsPTemporal", QStringLiteral("WITH D AS (SELECT 1) DELETE FROM RL_EMTAL")},
        {"DtsPTemporal", QStringLiteral("   ")},
        {"DtsPRlEmtal", QStringLiteral("DELETE FROM RL_EMTAL")},
        {"DtsPGeneral", QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = 'X'")},
        {"DtsPBiPrtal", QStringLiteral("SELECT * FROM BI_PRTAL; DROP TABLE BI_PRTAL")},
        {"DtsPNomTalpren", QStringLiteral("INSERT INTO BI_PRTAL VALUES (1, 1, 'S', 'X')")},
    };
    // What only one engine's language has.
    if (onSqlite())
        cases << QList<Statement>{
            {"DtsPTemporal", QStringLiteral("ATTACH DATABASE '%1' AS otra").arg(attached)},
            {"DtsPTemporal", QStringLiteral("PRAGMA user_version = 7")},
            {"DtsPTemporal", QStringLiteral("PRAGMA journal_mode = DELETE")},
            {"DtsPTemporal", QStringLiteral("SELECT load_extension('libnada')")},
            {"DtsPNomTalpren", QStringLiteral("REPLACE INTO BI_PRTAL VALUES (1, 1, 'S', 'X')")},
        };
    else
        cases << QList<Statement>{
            {"DtsPTemporal", QStringLiteral("WITH X AS (DELETE FROM RL_EMTAL RETURNING *) "
                                            "SELECT count(*) FROM X")},
            {"DtsPTemporal", QStringLiteral("WITH X AS (UPDATE GN_EMPRE SET NOM_EMPR = 'X' "
                                            "RETURNING 1) SELECT * FROM X")},
            {"DtsPTemporal", QStringLiteral("SELECT * FROM RL_EMTAL FOR UPDATE")},
            {"DtsPTemporal", QStringLiteral("SELECT * INTO X FROM RL_EMTAL")},
            {"DtsPTemporal", QStringLiteral("TRUNCATE RL_EMTAL")},
            {"DtsPTemporal", QStringLiteral("COPY RL_EMTAL FROM STDIN")},
            {"DtsPTemporal", QStringLiteral("COPY RL_EMTAL TO STDOUT")},
            {"DtsPTemporal", QStringLiteral("SET statement_timeout = 0")},
            {"DtsPTemporal", QStringLiteral("PREPARE quendal_1 AS SELECT 1")},
            // The server's own names for the statements it prepares.
            {"DtsPTemporal", QStringLiteral("DEALLOCATE quendal_1")},
            {"DtsPTemporal", QStringLiteral("DEALLOCATE ALL")},
            {"DtsPTemporal", QStringLiteral("DO $$ BEGIN DELETE FROM RL_EMTAL; END $$")},
        };
    const QString before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // Opened twice, first whole and then in batches, because the two ways of reading must
        // refuse alike.
        const QString message =
            errorOf(Error::Kind::Refused, [&] { open(QString::fromLatin1(c.provider), c.sql); });
        EXPECT_FALSE(message.isEmpty());
        // Read in batches, the statement is a cursor's.
        errorOf(Error::Kind::Refused, [&] {
            server->openBatched(kServer, QString::fromLatin1(c.provider), c.sql, {}, 1);
        });
        // The connection serves the next statement, whatever the refused one left behind.
        ASSERT_EQ(open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS UNO"))
                      .rows.value(0)
                      .value(0)
                      .toInt(),
                  1);
    }
    // One comparison after the loop covers all the cases and both ways of opening.
    EXPECT_EQ(snapshot(), before);
    if (onSqlite()) {
        // SQLite's ATTACH can create a database file that is missing, so its absence shows that
        // the statement did not run.
        EXPECT_FALSE(QFileInfo::exists(attached));
        // The server's own connection was not affected either.
        EXPECT_EQ(raw(QStringLiteral("PRAGMA journal_mode"))[0][0].toString(),
                  QStringLiteral("wal"));
    }
}

TEST_P(ReadOnlyTest, RefusalsSayWhy) {
    // A write behind a common table expression, in each engine's own form.
    const QString write =
        onSqlite() ? QStringLiteral("WITH D AS (SELECT 1) DELETE FROM RL_EMTAL")
                   : QStringLiteral("WITH X AS (DELETE FROM RL_EMTAL RETURNING *) SELECT * FROM X");
    // The texts are compared in full because they are what the user reads. A statement that starts
    // with WITH may still write, so its first word does not decide the outcome.
    EXPECT_EQ(errorOf(Error::Kind::Refused, [&] { open(QStringLiteral("DtsPTemporal"), write); }),
              QStringLiteral("La sentencia fue rechazada: este proveedor solo admite consultas "
                             "de lectura (SELECT)."));
    // Both halves are reads, so the reason given must be the number of statements and not the
    // read-only rule.
    EXPECT_EQ(errorOf(Error::Kind::Refused,
                      [&] {
                          open(QStringLiteral("DtsPTemporal"),
                               QStringLiteral("SELECT 1; SELECT 2"));
                      }),
              QStringLiteral("La sentencia fue rechazada: solo se admite una sentencia por "
                             "consulta."));
}

TEST_P(ReadOnlyTest, TheSignOnTablesCannotBeReadByClientStatements) {
    // The second case writes the table name in lower case, and the third mentions the table just
    // inside a subquery and selects none of its columns. Both must be refused like the direct
    // read.
    for (const char* sql :
         {"SELECT HASH FROM GN_USUAR", "SELECT * FROM gn_usemp",
          "SELECT COUNT(*) FROM RL_EMTAL WHERE EXISTS (SELECT 1 FROM GN_USUAR)"}) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(errorOf(Error::Kind::Refused, [&] {
                         open(QStringLiteral("DtsPGeneral"), QString::fromLatin1(sql));
                     }).isEmpty());
    }
}

TEST_P(ReadOnlyTest, StatementsAndResultsAreBoundedBeforeTheyCostMemory) {
    // Lowers the limit to 262144 so that the test reaches it quickly.
    sessions().setResultLimit(256 * 1024);
    // Both expressions produce a text of 200 x characters, each in its engine's own way, to make
    // the rows wide.
    const QString padding =
        onSqlite() ? QStringLiteral("printf('%.200c', 'x')") : QStringLiteral("repeat('x', 200)");
    // The shared helper receives the way to open a statement and a query to run with it. The
    // recursion has no end condition, so the query would produce rows until something stops it.
    expectStatementsBounded(
        [&](const QString& sql, const appserver::Params& params) {
            return open(QStringLiteral("DtsPGeneral"), sql, params);
        },
        QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM R) "
                       "SELECT X, %1 AS T FROM R")
            .arg(padding));
}

TEST_P(ReadOnlyTest, TrailingSemicolonsBlanksAndCommentsAreNotASecondStatement) {
    // The last case has a second semicolon after the comment. What follows the first one is then
    // an empty statement, which does not count as another.
    for (const QString& sql :
         {QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 1 ;  \r\n"),
          QStringLiteral("SELECT 1; -- fin"), QStringLiteral("SELECT 1; /* fin */ ;")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(open(QStringLiteral("DtsPTemporal"), sql).rows.size(), 1);
    }
}

TEST_P(ReadOnlyTest, RunawayQueryIsStoppedAtTheDeadlineAndTheServerCarriesOn) {
    // Stays in force for the rest of the test, so the ordinary queries at the end must also finish
    // within 300 ms.
    sessions().setStatementTimeout(std::chrono::milliseconds(300));
    // A query that counts without end, and one that waits in the engine.
    const QStringList runaways{
        QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM R) "
                       "SELECT count(*) FROM R"),
        onSqlite() ? QString() : QStringLiteral("SELECT pg_sleep(10)")};
    const QString before = snapshot();
    for (const QString& sql : runaways) {
        // The empty entry stands in the list on SQLite, where just the counting query is run.
        if (sql.isEmpty())
            continue;
        SCOPED_TRACE(sql.toStdString());
        QElapsedTimer clock;
        clock.start();
        const QString message =
            errorOf(Error::Kind::Timeout, [&] { open(QStringLiteral("DtsPTemporal"), sql); });
        // The upper bound is far below the ten seconds of pg_sleep, so waiting for the query to
        // end by itself would fail. The lower bound sits a little under the 300 ms deadline to
        // allow for timer differences, and still catches a query that is stopped at once.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_GE(clock.elapsed(), 250);
        // The message gives the limit in seconds, so 300 ms appears as 0.3.
        EXPECT_EQ(message, QStringLiteral("La consulta superó el tiempo máximo de 0.3 segundos y "
                                          "fue cancelada."));
    }
    EXPECT_EQ(snapshot(), before);

    // A bounded recursive query is an ordinary read.
    const auto counted = open(QStringLiteral("DtsPTemporal"),
                              QStringLiteral("WITH RECURSIVE R(X) AS (SELECT 1 UNION ALL SELECT X "
                                             "+ 1 FROM R WHERE X < 1000) SELECT count(*) FROM R"));
    // The recursion starts at 1 and adds a row while X is below 1000. The row with 999 produces
    // the last one, 1000, which makes 1000 rows.
    EXPECT_EQ(counted.rows[0][0].toInt(), 1000);
    // Here 300 is the number of rows in the table and has nothing to do with the deadline.
    EXPECT_EQ(open(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT count(*) FROM RL_EMTAL"))
                  .rows[0][0]
                  .toInt(),
              300);
}

// Runs each TEST_P above once per engine, with engineName supplying the suffix of the test names.
// A new engine has to be added to this list to be covered.
INSTANTIATE_TEST_SUITE_P(Engines, ReadOnlyTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

// Built on ServerFixture without an engine parameter, because the functions it names belong to
// SQLite.
class SqliteReadOnlyTest : public ServerFixture {};

// Functions that reach the connection's or the process's state are refused by name; ordinary
// ones of every kind run.
TEST_F(SqliteReadOnlyTest, OnlyFunctionsThatComputeFromTheirArgumentsRun) {
    // The arguments are valid for their functions, so the refusal has to come from the function
    // itself.
    for (const char* function : {"fts3_tokenizer('simple')", "changes()", "total_changes()",
                                 "last_insert_rowid()", "sqlite_compileoption_used('DEBUG')"}) {
        SCOPED_TRACE(function);
        const QString message = errorOf(Error::Kind::Refused, [&] {
            open(QStringLiteral("DtsPGeneral"),
                 QStringLiteral("SELECT %1 AS F FROM GN_EMPRE").arg(QLatin1String(function)));
        });
        // section cuts the text at the first parenthesis, so "changes()" becomes "changes", and
        // the message must contain that name.
        EXPECT_TRUE(message.contains(QString::fromLatin1(function).section(u'(', 0, 0)))
            << message.toStdString();
    }
    // Mixes scalar, date, JSON, mathematical, aggregate and window functions in one statement, so
    // refusing a single one of them would fail the test.
    const auto computed = open(
        QStringLiteral("DtsPGeneral"),
        QStringLiteral("SELECT abs(-2) + length(upper('ab')) + instr('abc', 'c') + "
                       "CAST(strftime('%d', date('2026-01-05')) AS INTEGER) + "
                       "json_array_length('[1,2]') + round(sqrt(16)) + coalesce(NULL, 1) AS N, "
                       "group_concat(COD_EMPR) AS G, row_number() OVER () AS R FROM GN_EMPRE"));
    // group_concat without GROUP BY folds the table into one row, and row_number then runs over
    // that row.
    ASSERT_EQ(computed.rows.size(), 1);
    // The terms follow the order of the query: abs gives 2, length 2, instr 3, the day "05" cast
    // to 5, the array length 2, the square root 4 and coalesce 1, 19 in all.
    EXPECT_EQ(computed.rows[0][0].toInt(), 2 + 2 + 3 + 5 + 2 + 4 + 1);
}

} // namespace
