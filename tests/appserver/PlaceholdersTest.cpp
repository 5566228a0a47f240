// :NAME placeholders rewritten into numbered parameters, everywhere but in quoted text and
// comments, and the values each use takes.
#include "Placeholders.h"

#include <gtest/gtest.h>

using appserver::Dialect;

namespace {

// Fixes the dialect to Postgres for the tests below. Those about SQLite call the appserver
// function directly.
appserver::PositionalStatement positional(const QString& sql) {
    return appserver::positional(sql, Dialect::Postgres);
}

TEST(PlaceholdersTest, EveryUseOfANameBecomesAPositionOfItsOwn) {
    const QString sql = QStringLiteral("SELECT :Empresa, :cod_empl FROM T WHERE A = :EMPRESA");
    const auto statement = positional(sql);
    EXPECT_EQ(statement.text, QByteArray("SELECT $1, $2 FROM T WHERE A = $3"));
    // Entry n - 1 of the list names the parameter numbered n. Names are turned to upper case, and
    // EMPRESA appears twice because its second use has a number of its own, $3.
    EXPECT_EQ(statement.parameters, QStringList({"EMPRESA", "COD_EMPL", "EMPRESA"}));
    EXPECT_FALSE(statement.severalStatements);
    EXPECT_EQ(appserver::positional(sql, Dialect::Sqlite).text,
              QByteArray("SELECT ?1, ?2 FROM T WHERE A = ?3"));
}

TEST(PlaceholdersTest, SqliteQuotingIsSqlites) {
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT [x:A], `y:A`, :B", "SELECT [x:A], `y:A`, ?1"},
        {"SELECT /* /* :A */ :B */", "SELECT /* /* :A */ ?1 */"},
        {"SELECT 'a\', :B", "SELECT 'a\', ?1"},
        {"SELECT $$ :A $$", "SELECT $$ ?1 $$"},
        {"SELECT ':A' || :B -- :C", "SELECT ':A' || ?1 -- :C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(appserver::positional(QString::fromUtf8(c.sql), Dialect::Sqlite).text,
                  QByteArray(c.expected));
    }
}

TEST(PlaceholdersTest, TheNthUseOfANameTakesTheNthValueOfThatName) {
    // The first and last entries are the same name in different case. For the names C, E, C the
    // first C takes 1, E takes 2 and the second C takes 3.
    const appserver::Params params{{"c", 1}, {"E", 2}, {"C", 3}};
    const struct {
        QStringList names;
        QList<QVariant> taken; // an invalid QVariant: no value
    } cases[] = {
        {{"C", "E", "C"}, {1, 2, 3}},
        {{"C", "C", "C", "E", "E"}, {1, 3, 3, 2, 2}}, // fewer values: the last of the name
        {{"X", "C"}, {QVariant(), 1}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto values = appserver::placeholderValues(c.names, params);
        // There is one result for each name, even for X, which has no value. The check also keeps
        // the loop below inside the list.
        ASSERT_EQ(values.size(), size_t(c.taken.size()));
        // A missing value is turned into an invalid QVariant, so that it can be compared with the
        // expected list like the others.
        for (qsizetype i = 0; i < c.taken.size(); ++i)
            EXPECT_EQ(values[i] ? *values[i] : QVariant(), c.taken[i])
                << c.names.join(u',').toStdString() << i;
    }
}

TEST(PlaceholdersTest, QuotedTextCommentsAndCastsAreLeftAlone) {
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT ':A', 'it''s :A', :B", "SELECT ':A', 'it''s :A', $1"},
        {"SELECT \"x:A\" FROM \"T\"\"Q:A\"", "SELECT \"x:A\" FROM \"T\"\"Q:A\""},
        {"SELECT 1 -- :A\n, :B", "SELECT 1 -- :A\n, $1"},
        {"SELECT /* /* :A */ :A */ :B", "SELECT /* /* :A */ :A */ $1"},
        {"SELECT :B::text, x::int", "SELECT $1::text, x::int"},
        {"SELECT $$ :A $$, $q$ it's :A $q$, :B", "SELECT $$ :A $$, $q$ it's :A $q$, $1"},
        {"SELECT E'\\' :A', e'x', :B", "SELECT E'\\' :A', e'x', $1"},
        {"SELECT 'a\\', :B", "SELECT 'a\\', $1"}, // no backslash escapes outside E'...'
        {"SELECT A$B, :B", "SELECT A$B, $1"},
        {"SELECT ':B' || :", "SELECT ':B' || :"},
        {"SELECT 'sin cerrar :B", "SELECT 'sin cerrar :B"},
        {"SELECT :ñandú", "SELECT $1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(positional(QString::fromUtf8(c.sql)).text, QByteArray(c.expected));
    }
}

TEST(PlaceholdersTest, OnlyAStatementAfterASemicolonCountsAsASecondOne) {
    // Blanks, comments and further semicolons after the first one do not make a second statement,
    // and a semicolon inside quoted or dollar-quoted text ends nothing. Anything else after a
    // semicolon counts, even a lone quoted text such as 'x'.
    const struct {
        const char* sql;
        bool several;
    } cases[] = {
        {"SELECT 1;", false},
        {"SELECT 1 ;  \r\n", false},
        {"SELECT 1; -- fin", false},
        {"SELECT 1; /* fin */ ;", false},
        {"SELECT ';' AS A, $$;x$$", false},
        {"SELECT 1; SELECT 2", true},
        {"SELECT 1;DELETE FROM T", true},
        {"SELECT 1; 'x'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(positional(QString::fromUtf8(c.sql)).severalStatements, c.several);
    }
}

} // namespace
