// Client statements that differ only in the literals they compare with share one prepared
// statement on SQLite: only literals whose bound value means the same are lifted, each statement
// answers as written, and the shared statement is checked and filtered like any other.
#include "ServerFixture.h"
#include "sqlite/SqliteLiterals.h"

#include <appserver/SessionServer.h>

using appserver::Error;
using appserver::sqlite::liftLiterals;

namespace {

TEST(LiftedLiteralsTest, OnlyIntegersAndTextsRightAfterAComparisonAreLifted) {
    const struct {
        const char* sql;
        const char* text; // empty when nothing is lifted
        QVariantList values;
    } cases[] = {
        {"SELECT A FROM T WHERE B = 12 AND C<>'x''y' AND D>=0 AND E == 9223372036854775807",
         "SELECT A FROM T WHERE B = ? AND C<>? AND D>=? AND E == ?",
         {12LL, QStringLiteral("x'y"), 0LL, 9223372036854775807LL}},
        {"SELECT A FROM T WHERE B <= 1 AND C != 'é' ORDER BY 1",
         "SELECT A FROM T WHERE B <= ? AND C != ? ORDER BY 1",
         {1LL, QStringLiteral("é")}},
        // Other numbers, signs, names, blobs, lists, ranges and other operators stay.
        {"SELECT A FROM T WHERE B = 1.5 OR B = 1e3 OR B = 0x10 OR B = 1_0 OR B = -5 OR B=-5",
         "",
         {}},
        {"SELECT A FROM T WHERE B = 9223372036854775808 OR B = x'AB' OR B = \"c\" OR B = [d]",
         "",
         {}},
        {"SELECT A FROM T WHERE B IN (1, 2) AND C BETWEEN 1 AND 2 AND D LIKE 'a%' LIMIT 5", "", {}},
        {"SELECT A FROM T WHERE B << 2 OR B ->> '$.a' OR B = :P OR B = NULL OR B =- 1", "", {}},
        // Quoted names, comments and a blank SQLite does not take as one hide nothing to lift.
        {"SELECT \"B = 1\", [C = 2], `D = 3` FROM T -- E = 4", "", {}},
        {"SELECT A FROM T WHERE B = /* 5 */ 6 OR B =\u00a07", "", {}},
        // The statement's own anonymous parameters would take lifted values.
        {"SELECT A FROM T WHERE B = ? AND C = 1", "", {}},
        {"SELECT A FROM T WHERE B = 'open", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto lifted = liftLiterals(QString::fromUtf8(c.sql));
        EXPECT_EQ(lifted.text, QString::fromUtf8(c.text));
        EXPECT_EQ(lifted.values, c.values);
    }
}

class LiftedStatementsTest : public ServerFixture {
protected:
    appserver::ResultSet openAs(const appserver::Identity& who, const QString& sql) {
        return server->sessions().open(who, kServer, QStringLiteral("DtsPGeneral"), sql, {});
    }
    qlonglong countAs(const appserver::Identity& who, int company) {
        return openAs(who, QStringLiteral("SELECT count(*) AS N FROM RL_EMTAL WHERE COD_EMPR = %1")
                               .arg(company))
            .rows.value(0)
            .value(0)
            .toLongLong();
    }
    qlonglong rawCount(int company) const {
        return raw(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = %1").arg(company))
            .value(0)
            .value(0)
            .toLongLong();
    }
};

TEST_F(LiftedStatementsTest, EachStatementAnswersAsWritten) {
    for (int round = 0; round < 2; ++round) { // as first prepared, then from the cache
        for (const int company : {1, 2, 3}) {
            SCOPED_TRACE(company);
            EXPECT_EQ(open(QStringLiteral("DtsPTemporal"),
                           QStringLiteral("SELECT count(*) AS N FROM RL_EMTAL WHERE COD_EMPR = %1")
                               .arg(company))
                          .rows.value(0)
                          .value(0)
                          .toLongLong(),
                      rawCount(company));
            // A literal of a result column keeps its name; ORDER BY 1 keeps naming the column.
            const QString sql =
                QStringLiteral("SELECT COD_EMPR = %1, COD_EMPR FROM GN_EMPRE ORDER BY 1 DESC, 2")
                    .arg(company);
            const auto named = open(QStringLiteral("DtsPTemporal"), sql);
            ASSERT_EQ(named.columns.size(), 2);
            EXPECT_EQ(named.columns[0].name, QStringLiteral("COD_EMPR = %1").arg(company));
            const QList<QVariantList> expected = raw(sql);
            ASSERT_EQ(named.rows.size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i)
                EXPECT_EQ(named.rows[i][1].toInt(), expected[i][1].toInt()) << i;
            EXPECT_EQ(named.rows.value(0).value(0).toInt(), 1);
        }
        const auto texts = open(QStringLiteral("DtsPTemporal"),
                                QStringLiteral("SELECT 'a''b' = 'a''b' AS IGUAL, 'a' = 'a''b' AS "
                                               "DISTINTO, '5' = 5 AS TEXTO_NUMERO"));
        EXPECT_EQ(texts.rows.value(0), (QVariantList{1, 0, 0}));
    }
}

// The prepared statement that one session's statement left in the cache serves the next
// session's with the same shape: it still sees only that session's rows and refuses what it
// refused.
TEST_F(LiftedStatementsTest, ASharedStatementIsFilteredAndCheckedForEachSession) {
    const appserver::Identity all{QStringLiteral("ANA"), QStringLiteral("A"), {1, 2}, true};
    const appserver::Identity luis{QStringLiteral("LUIS"), QStringLiteral("U"), {2}};
    ASSERT_GT(rawCount(1), 0);
    ASSERT_GT(rawCount(2), 0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(countAs(all, 1), rawCount(1));
        EXPECT_EQ(countAs(luis, 1), 0);
        EXPECT_EQ(countAs(luis, 2), rawCount(2));
        EXPECT_EQ(countAs(all, 2), rawCount(2));
    }
    for (const char* refused :
         {"SELECT COD_USUA FROM GN_USUAR WHERE COD_USUA = 'ADMIN'",
          "SELECT COD_USUA FROM GN_USUAR WHERE COD_USUA = 'LUIS'", "PRAGMA user_version = 7",
          "UPDATE RL_EMTAL SET COD_TALL = 'XL' WHERE COD_EMPR = 2"}) {
        SCOPED_TRACE(refused);
        const QString before = snapshot();
        for (const auto* who : {&all, &luis})
            errorOf(Error::Kind::Refused, [&] { openAs(*who, QString::fromUtf8(refused)); });
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
