// Program lists travel to the host as quoted comma text.
#include "appserver/CommaText.h"

#include <gtest/gtest.h>

namespace {

using appserver::commaText::joinQuoted;
using appserver::commaText::split;

TEST(CommaTextTest, JoinQuotesEveryItemAndSplitReadsItBack) {
    const QStringList items{"/opt/quendal/QBiPrend.sdql", "", "con \"comillas\", y coma"};
    const QString text = joinQuoted(items);
    EXPECT_EQ(text, QStringLiteral(
                        "\"/opt/quendal/QBiPrend.sdql\",\"\",\"con \"\"comillas\"\", y coma\""));
    EXPECT_EQ(split(text), items);
}

} // namespace
