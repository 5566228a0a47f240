/*
 * Checks how ProcesarParametros cuts a filter text into pieces, at blanks and at double quotes,
 * with the text between quotes kept together as one piece. The function takes its text in and out:
 * the pieces go into a new list in gSlParams, and the text is replaced by the last piece that
 * begins with AND in upper or lower case, or by nothing when there is none. The caller owns the
 * list, so each test deletes it after looking at it.
 */
#include "UCrearPrograma.h"

#include "host/core/HostGlobals.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    QString text;
    QStringList entries;
    QString result;
};

const QString q = QStringLiteral("\"");

// The tests play the host, which owns the lists the parser leaves in gSlParams.
void freeHostList() {
    delete gSlParams;
    // Without the reset the next test could find the old pointer and take it for a new list.
    gSlParams = nullptr;
}

class FilterParser : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { freeHostList(); }
};

TEST_P(FilterParser, SplitsPiecesAndKeepsLastAndPiece) {
    const Case& c = GetParam();
    // A copy, because the parser overwrites its argument and the parameter is constant.
    QString text = c.text;
    ProcesarParametros(text);
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(*gSlParams, c.entries);
    EXPECT_EQ(text, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FilterParser,
    ::testing::Values(
        Case{"QuotedClause", q + "AND COD_EMPR = 1" + q, {"AND COD_EMPR = 1"}, "AND COD_EMPR = 1"},
        Case{"WordsAroundLowerCaseClause",
             "X Y " + q + "and cod_empl = 7" + q + " Z",
             {"X", "Y", "and cod_empl = 7", "Z"},
             "and cod_empl = 7"},
        Case{"LastClauseWins",
             q + "AND A = 1" + q + " " + q + "AND B = 2" + q,
             {"AND A = 1", "AND B = 2"},
             "AND B = 2"},
        Case{"NoClause", "P1 P2", {"P1", "P2"}, ""},
        Case{"RepeatedWords", "A B A", {"A", "B", "A"}, ""},
        Case{"TrailingAnd", "COD_EMPR=1 AND", {"COD_EMPR=1", "AND"}, "AND"},
        Case{"OnlyThreeLettersCount", "ANDROID", {"ANDROID"}, "ANDROID"},
        Case{"UnclosedQuote", q + "AND X", {"", "AND", "X"}, "AND"},
        Case{"EmptyQuotes", q + q, {""}, ""},
        Case{"TextRightAfterClosingQuote", q + "A" + q + "B", {"A", "B"}, ""},
        Case{"LeadingSpace", " " + q + "AND A = 1" + q, {"", "AND A = 1"}, "AND A = 1"},
        Case{"LeadingTabAndSpace", "\t X", {"", "X"}, ""},
        Case{"TwoSpacesBeforeQuotedList",
             "X  " + q + "AND COD_EMPL IN (1, 2)" + q,
             {"X", "AND COD_EMPL IN (1, 2)"},
             "AND COD_EMPL IN (1, 2)"},
        Case{"BlanksInsideQuotesTrimmed", q + "  AND  A = 1 " + q, {"AND  A = 1"}, "AND  A = 1"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FilterParserLimits, ParsesTextsAtAndBeyondTheSixteenBitLimit) {
    for (const qsizetype length : {qsizetype(32767), qsizetype(100000)}) {
        // Words "w" separated by blanks, then one clause at the very end.
        const QString clause = QStringLiteral("AND FIN = 1");
        QString text;
        // Leaves room for the clause of 11 characters and its two quotes. For 32767 the words fill
        // 32754 characters and the clause ends exactly at the limit; for 100000 they fill 99986,
        // and one blank of padding is added below.
        while (text.size() + 2 + clause.size() + 2 <= length)
            text += QStringLiteral("w ");
        text += q + clause + q;
        text = text.leftJustified(length, u' ');
        ASSERT_EQ(text.size(), length);
        const qsizetype words = text.count(QStringLiteral("w "));
        ProcesarParametros(text);
        // One entry for each word and one for the clause; the trailing blank of the longer text
        // adds none.
        ASSERT_EQ(gSlParams->size(), words + 1) << length;
        EXPECT_EQ(gSlParams->back(), clause);
        EXPECT_EQ(text, clause);
        freeHostList();
    }
}

TEST(FilterParserLimits, EachCallCreatesANewList) {
    QString first = QStringLiteral("A");
    ProcesarParametros(first);
    QStringList* previous = gSlParams;
    QString second = QStringLiteral("B");
    ProcesarParametros(second);
    // The first list is still alive, so the new one cannot have its address. The parser does not
    // delete the earlier list, which is why both are deleted here.
    EXPECT_NE(gSlParams, previous);
    EXPECT_EQ(*previous, QStringList{"A"});
    EXPECT_EQ(*gSlParams, QStringList{"B"});
    delete previous;
    freeHostList();
}

} // namespace
