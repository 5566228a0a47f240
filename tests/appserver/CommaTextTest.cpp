// The comma-text rule that program lists and answers travel in.
#include "CommaText.h"

#include <gtest/gtest.h>

namespace {

using appserver::commaText::joinQuoted;
using appserver::commaText::split;

TEST(CommaTextTest, SplitFollowsTheHostRule) {
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {"\"QBiPrend\", \"QRlEmple\"", {"QBiPrend", "QRlEmple"}},
        {"", {}},
        {"   ", {}},
        {"  a,b", {"a", "b"}},
        {"a b", {"a", "b"}},        // a blank ends an unquoted item
        {"\"a b, c\"", {"a b, c"}}, // quotes keep blanks and commas
        {"\"di \"\"hola\"\"\"", {"di \"hola\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a , b", {"a", "b"}},
        {"\"\",\"x\"", {"", "x"}},
        {"\"sin cierre", {"sin cierre"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.text), c.items) << c.text.toStdString();
}

TEST(CommaTextTest, JoinQuotesEveryItemAndSplitReadsItBack) {
    const QStringList items{"/opt/quendal/QBiPrend.sdql", "", "con \"comillas\", y coma"};
    const QString text = joinQuoted(items);
    EXPECT_EQ(text, QStringLiteral(
                        "\"/opt/quendal/QBiPrend.sdql\",\"\",\"con \"\"comillas\"\", y coma\""));
    EXPECT_EQ(split(text), items);
}

} // namespace
