/*
 * Checks the text helpers against fixed tables and pairs: case folding, ordering by code point and
 * digit grouping. Inputs outside ASCII are written as UTF-8 bytes, so the source encoding cannot
 * alter them.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "core/text.hpp"

namespace {

TEST(Casefold, FoldsFullUnicode)
{
    struct Case {
        const char* input;  // UTF-8
        const char* expected;
    };
    // The first literal is split before "e" because a hex escape takes in all hex digits that
    // follow. The second Greek row ends in a final sigma, which must fold to the same letter as
    // the ordinary one.
    const Case cases[] = {
        {"Stra\xC3\x9F" "e", "strasse"},
        {"STRASSE", "strasse"},
        {"\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"},
        {"\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82", "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"},
        {"Reel_A001 Take-3.MOV", "reel_a001 take-3.mov"},
        {"", ""},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret capital LONG I, outside the BMP
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::casefold(QString::fromUtf8(c.input)).toStdString(), c.expected) << c.input;
    }
}

TEST(CodePointOrder, PutsCharactersAboveBmpLast)
{
    const QString replacement = QString::fromUtf8("\xEF\xBF\xBD");        // U+FFFD
    const QString private_use = QString::fromUtf8("\xEE\x80\x80");        // U+E000
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");          // U+1F600
    // In UTF-16 the emoji starts with the surrogate 0xD83D, which is below 0xE000 and 0xFFFD, so
    // QString's own comparison puts it first.
    ASSERT_TRUE(emoji < replacement);  // the UTF-16 order this corrects

    EXPECT_LT(tsvo::compare_code_points(replacement, emoji), 0);
    EXPECT_GT(tsvo::compare_code_points(emoji, private_use), 0);
    EXPECT_TRUE(tsvo::code_point_less(private_use, emoji));
    EXPECT_FALSE(tsvo::code_point_less(emoji, replacement));

    EXPECT_EQ(tsvo::compare_code_points(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    EXPECT_LT(tsvo::compare_code_points(QStringLiteral("ab"), QStringLiteral("abc")), 0);
    EXPECT_GT(tsvo::compare_code_points(QStringLiteral("b"), QStringLiteral("abc")), 0);
    EXPECT_LT(tsvo::compare_code_points(QStringLiteral("Z"), QStringLiteral("a")), 0);
}

TEST(FormatThousands, GroupsWithCommas)
{
    struct Case {
        std::int64_t value;
        const char* expected;
    };
    // INT64_MIN has no positive counterpart in 64 bits, so grouping cannot simply negate it. -12
    // must not gain a comma after the sign.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {1234567, "1,234,567"},
        {-12, "-12"},
        {100000, "100,000"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::format_thousands(c.value).toStdString(), c.expected) << c.value;
    }
}

} // namespace
