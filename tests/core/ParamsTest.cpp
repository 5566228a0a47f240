/*
 * Checks how placeholders are found in a statement, how the parameter list built from them carries
 * values over from one statement to the next, and how a client dataset keeps its text, its lines
 * and its parameters consistent. The scan yields one name per occurrence, and parsing makes one
 * parameter for each in that order, so a repeated name has several parameters. Parameters then go
 * to the server as names with typed values, where the type of the variant carries the kind.
 */
#include "Printers.h"

#include "host/core/Exceptions.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Params.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// One statement with the names expected from it; the first member becomes the readable part of the
// test name.
struct Placeholders {
    const char* name;
    QString statement;
    QStringList names;
};

class PlaceholderScan : public ::testing::TestWithParam<Placeholders> {};

TEST_P(PlaceholderScan, FindsOnePlaceholderPerOccurrenceInOrder) {
    EXPECT_EQ(PlaceholderNames(GetParam().statement), GetParam().names);
}

// Colons inside quotes and comments do not count. A doubled quote stays within its text, so NOT is
// skipped but B is found. A double colon is a cast, hence only P comes out of :P::TEXT. An
// unclosed quote or comment runs to the end of the statement and hides whatever follows.
INSTANTIATE_TEST_SUITE_P(
    Statements, PlaceholderScan,
    ::testing::Values(
        Placeholders{"InOrder", "SELECT * FROM T WHERE B = :B AND A = :A", {"B", "A"}},
        Placeholders{"Repeated", "WHERE A = :X OR B = :X AND C = :Y", {"X", "X", "Y"}},
        Placeholders{"LettersDigitsUnderscore", "WHERE A=:P_COD_1 AND B=:p2)", {"P_COD_1", "p2"}},
        Placeholders{"SingleQuoted", "WHERE X = ':NO' AND Y = :YES", {"YES"}},
        Placeholders{"DoubledQuoteInsideText", "WHERE A = 'it''s :NOT' AND B = :B", {"B"}},
        Placeholders{"DoubleQuoted", "SELECT \"A:NO\" FROM T WHERE Y = :Y", {"Y"}},
        Placeholders{"LineComment", "-- :C1\nWHERE A = :A -- :C2", {"A"}},
        Placeholders{"BlockComment", "/* :C1\n */ WHERE A = :A /* :C2 */", {"A"}},
        Placeholders{"Casts", "SELECT A::INTEGER, :P::TEXT FROM T", {"P"}},
        Placeholders{"TimeInText", "WHERE H > '10:30'", {}},
        Placeholders{"LoneColon", "WHERE A = : B", {}},
        Placeholders{"UnclosedQuote", "WHERE A = :A AND B = ':B", {"A"}},
        Placeholders{"UnclosedComment", "WHERE A = :A /* :B", {"A"}},
        Placeholders{"LineBreaks", "SELECT 1\r\nWHERE A = :A\r\n  AND B = :B\r\n", {"A", "B"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(Params, KeepTypeAndValueOfNamesThatRemain) {
    TParams params;
    // Gives four parameters, A, B, X and X. The two for X can only be told apart by index, which
    // is why they are set through Items.
    params.ParseSQL("WHERE A = :A AND B = :B AND X = :X AND X2 = :X");
    params.ParamByName("A").SetAsSmallInt(3);
    params.ParamByName("b").SetAsString("size");
    params.Items(2).SetAsFloat(1);
    params.Items(3).SetAsFloat(2);

    // The list is now B, C and three times X. Names match without regard to case, and occurrences
    // pair up in order: the first X keeps 1, the second keeps 2, and the third, having no earlier
    // partner, takes 1. C is new, so it starts null and without a type.
    params.ParseSQL("WHERE B = :B AND C = :C AND X = :x AND X2 = :X AND X3 = :X");
    ASSERT_EQ(params.Count(), 5);
    EXPECT_EQ(params.Items(0).AsString(), "size");
    EXPECT_EQ(params.Items(0).DataType(), ftWideString);
    EXPECT_TRUE(params.Items(1).IsNull());
    EXPECT_EQ(params.Items(1).DataType(), ftUnknown);
    EXPECT_EQ(params.Items(2).AsFloat(), 1.0);
    EXPECT_EQ(params.Items(3).AsFloat(), 2.0);
    EXPECT_EQ(params.Items(4).AsFloat(), 1.0) << "a further occurrence takes the first value";
    EXPECT_EQ(params.FindParam("A"), nullptr);

    params.ParseSQL(" ");
    EXPECT_EQ(params.Count(), 0);
}

TEST(Params, TypedSettersGiveTheirKindToTheServer) {
    TParams params;
    params.CreateParam(ftFloat, "PCODPREN");
    params.CreateParam(ftSmallint, "PCODEMPR");
    params.CreateParam(ftUnknown, "P_FECHA");
    params.ParamByName("PCODPREN").SetAsFloat(7);
    params.ParamByName("PCODEMPR").SetAsSmallInt(2);
    // The parameter was created without a type and takes one from the value it is given.
    params.ParamByName("P_FECHA").SetValue(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));

    const appserver::Params sent = params.ToServerParams();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].name, "PCODPREN");
    EXPECT_EQ(sent[0].value.typeId(), QMetaType::Double);
    EXPECT_EQ(sent[1].value.typeId(), QMetaType::Short);
    EXPECT_EQ(sent[1].value.toInt(), 2);
    EXPECT_EQ(params.Items(2).DataType(), ftDateTime);

    // Clearing removes the value only; the type stays smallint.
    params.Items(1).Clear();
    EXPECT_TRUE(params.Items(1).IsNull());
    EXPECT_EQ(params.Items(1).DataType(), ftSmallint);
}

TEST(Params, UnknownNameOrIndexRaises) {
    TParams params;
    params.ParseSQL("WHERE A = :A");
    try {
        params.ParamByName("P_COD_EMPR");
        ADD_FAILURE();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), "Parámetro 'P_COD_EMPR' no encontrado");
    }
    // There is one parameter, so index 1 is the first beyond the end.
    EXPECT_THROW(params.Items(1), EDatabaseError);
    EXPECT_THROW(params.Items(-1), EDatabaseError);
}

TEST(ClientDataSetStatement, CommandTextAndSqlStayInStep) {
    SClientDataSet query;
    query.SetSQL({"SELECT DES_TALL FROM BI_PRTAL ", "WHERE COD_EMPR = :COD_EMPR ",
                  "  AND COD_PREN = :COD_PREN "});
    // Every line, the last one included, is closed with a carriage return and line feed, and its
    // trailing blanks are kept.
    EXPECT_EQ(query.CommandText(), "SELECT DES_TALL FROM BI_PRTAL \r\nWHERE COD_EMPR = "
                                   ":COD_EMPR \r\n  AND COD_PREN = :COD_PREN \r\n");
    ASSERT_EQ(query.Params().Count(), 2);
    query.Params().ParamByName("COD_EMPR").SetAsSmallInt(1);

    // Adding a line parses the statement again; the value set for COD_EMPR must survive that.
    query.SQLAdd("  AND COD_TALL = :COD_TALL");
    EXPECT_EQ(query.SQL().size(), 4);
    EXPECT_TRUE(query.CommandText().endsWith("  AND COD_TALL = :COD_TALL\r\n"));
    ASSERT_EQ(query.Params().Count(), 3);
    EXPECT_EQ(query.Params().ParamByName("COD_EMPR").AsSmallInt(), 1);

    // Splitting accepts all three kinds of line end, and the final one opens no empty fourth line.
    // The command text itself is returned exactly as given, not rebuilt from the lines.
    query.SetCommandText("SELECT 1\r\nFROM A\nWHERE B = :B\r");
    EXPECT_EQ(query.SQL(), QStringList({"SELECT 1", "FROM A", "WHERE B = :B"}));
    EXPECT_EQ(query.CommandText(), "SELECT 1\r\nFROM A\nWHERE B = :B\r");
    query.SetCommandText(" ");
    EXPECT_EQ(query.SQL(), QStringList({" "}));
    EXPECT_EQ(query.Params().Count(), 0);
    query.SQLClear();
    EXPECT_TRUE(query.SQL().isEmpty());
    EXPECT_TRUE(query.CommandText().isEmpty());
}

} // namespace
