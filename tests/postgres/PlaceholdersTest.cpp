// :NAME placeholders rewritten into PostgreSQL's $n, everywhere but in quoted text and comments.
#include "PostgresPlaceholders.h"

#include <gtest/gtest.h>

using appserver::postgres::positional;

namespace {

// Numbers follow the first appearance of each name, and names are compared and listed in upper
// case. :EMPRESA repeats :Empresa and so shares $1, with a single entry in the parameters.
TEST(PlaceholdersTest, NamesBecomePositionsOnceEachWhateverTheirCase) {
    const auto statement =
        positional(QStringLiteral("SELECT :Empresa, :cod_empl FROM T WHERE A = :EMPRESA"));
    EXPECT_EQ(statement.text, QByteArray("SELECT $1, $2 FROM T WHERE A = $1"));
    EXPECT_EQ(statement.parameters, QStringList({"EMPRESA", "COD_EMPL"}));
    EXPECT_FALSE(statement.severalStatements);
}

TEST(PlaceholdersTest, QuotedTextCommentsAndCastsAreLeftAlone) {
    // Most rows end with a real :B after the protected part. It must come out as $1: if the end of
    // a quote or comment were misjudged, :B would stay as it is or get a higher number. Block
    // comments nest, a $ inside a name such as A$B opens no quote, a colon without a name stays,
    // and an unclosed quote runs to the end.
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

// Blanks, comments and further semicolons after the first one do not make a second statement, and
// a semicolon inside quotes separates nothing. Anything else does, even a bare literal such as
// 'x'.
TEST(PlaceholdersTest, OnlyAStatementAfterASemicolonCountsAsASecondOne) {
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
