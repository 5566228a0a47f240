/*
 * Pins the host's number and text conversions, and its BSTR helpers, to fixed examples.
 */
#include "host/core/SysUtils.h"
#include "host/core/Bstr.h"
#include "host/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(SysUtils, StrToIntAcceptsDecimalIntegersOnly) {
    // Leading blanks and a sign are accepted, but trailing blanks are not. The lowest int is
    // written as a subtraction because 2147483648 alone does not fit an int.
    const struct {
        const char* text;
        int value;
    } good[] = {{"800", 800},
                {"-12", -12},
                {"+7", 7},
                {"  42", 42},
                {"2147483647", 2147483647},
                {"-2147483648", -2147483647 - 1}};
    for (const auto& c : good)
        EXPECT_EQ(host::StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
    for (const char* bad : {"80x", "", " ", "-", "4 2", "42 ", "1.5", "2147483648", "0x10"})
        EXPECT_THROW(host::StrToInt(QString::fromLatin1(bad)), host::EConvertError) << bad;
}

TEST(SysUtils, FloatToStrGivesTheShortestGeneralForm) {
    // Fifteen digits still come out plain, while 1e20 switches to an exponent with a capital E, no
    // plus sign and no padding zeros.
    const struct {
        double value;
        const char* text;
    } cases[] = {{1020304050, "1020304050"},
                 {0, "0"},
                 {-3, "-3"},
                 {2.5, "2.5"},
                 {0.1, "0.1"},
                 {123456789012345, "123456789012345"},
                 {1e20, "1E20"},
                 {1.5e-7, "1.5E-7"}};
    for (const auto& c : cases)
        EXPECT_EQ(host::FloatToStr(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(SysUtils, TrimAndUpperCase) {
    EXPECT_EQ(host::Trim(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
    // Control characters are trimmed like blanks, so nothing remains; a null QString compares
    // equal to an empty one.
    EXPECT_EQ(host::Trim(QStringLiteral("\x01\x1f")), QString());
    // Only ASCII letters change case: ñ and ú stay as they are.
    EXPECT_EQ(host::UpperCase(QStringLiteral("order by ñandú")), QStringLiteral("ORDER BY ñANDú"));
}

TEST(Bstr, CarriesItsLengthAndEmbeddedNuls) {
    const char16_t text[] = u"a\0b";
    // The length 3 counts the embedded NUL but not the terminator, which the allocation adds
    // itself at b[3].
    BSTR b = SysAllocStringLen(text, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(host::fromBstr(b), QStringView(text, 3).toString());
    EXPECT_EQ(b[3], u'\0');
    SysFreeString(b);
    // A null BSTR counts as an empty string, and freeing it does nothing.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(host::fromBstr(nullptr), QString());
    SysFreeString(nullptr);
    BSTR copy = host::toBstr(QStringLiteral("Tallas ñ"));
    EXPECT_EQ(host::fromBstr(copy), QStringLiteral("Tallas ñ"));
    SysFreeString(copy);
}

} // namespace
