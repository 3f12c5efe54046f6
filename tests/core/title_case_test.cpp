/*
 * Tests title casing against a table of inputs, with accented, Cyrillic and emoji text among them.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"

namespace {

TEST(TitleCase, CapitalisesTheFirstLetterOfEveryWordAndLowersTheRest)
{
    struct Case {
        const char* input;  // UTF-8
        const char* expected;
    };
    // The apostrophe and the digit both start a new word, so "o'neil" gives "O'Neil" and
    // "reel2take" gives "Reel2Take".
    const Case cases[] = {
        {"after clone", "After Clone"},
        {"AFTER RECOVERY", "After Recovery"},
        {"", ""},
        {"o'neil mcKAY", "O'Neil Mckay"},
        {"reel2take", "Reel2Take"},
        {"  daily ", "  Daily "},
        {"\xC3\xA9t\xC3\xA9 \xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE", "\xC3\x89t\xC3\xA9 \xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"},
        {"\xF0\x9F\x8E\xAC" "clip", "\xF0\x9F\x8E\xAC" "Clip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::title_case(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    }
}

} // namespace
