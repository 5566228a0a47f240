/*
 * Checks how host::SplitCommaText cuts a text into items, using tables of input and expected list
 * whose non-fatal comparisons let one run report every failing row.
 */
#include "host/core/CommaText.h"

#include <gtest/gtest.h>

namespace {

TEST(CommaText, SplitsByThePlatformRule) {
    // Blanks separate items as a comma does, so Program Files,x gives three, yet blanks beside a
    // comma add no empty item. A trailing comma does add one: "a," gives "a" and "".
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"  a , b ", {"a", "b"}},
        {"\"/opt/q/QBiPrend.sdql\", \"/opt/q/QRlEmple.sdql\"",
         {"/opt/q/QBiPrend.sdql", "/opt/q/QRlEmple.sdql"}},
        {"Program Files,x", {"Program", "Files", "x"}},
        {"\"Program Files\",x", {"Program Files", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"\"a\"b", {"a", "b"}},
        {"\"unclosed, text", {"unclosed, text"}},
        {"\"\"", {""}},
        {"a\tb", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"\"a b, c\"", {"a b, c"}},
        {"\"\",\"x\"", {"", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::SplitCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}

TEST(CommaText, ANulCharacterEndsTheText) {
    // These inputs are QStrings because QStringLiteral keeps embedded NULs, while a char pointer
    // passed to fromUtf8 ends at the first.
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {QStringLiteral("\0"), {}},
        {QStringLiteral("a\0b,c"), {"a"}},
        {QStringLiteral("a,\0b"), {"a", ""}},
        {QStringLiteral("  \0 x"), {}},
        {QStringLiteral("\"q\0r\",s"), {"q"}},
        {QStringLiteral("a \0"), {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::SplitCommaText(c.text), c.items) << c.text.toStdString();
}

} // namespace
