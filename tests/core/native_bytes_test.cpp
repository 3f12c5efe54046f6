#include <gtest/gtest.h>

#include <string>

#include "core/native_bytes.hpp"

namespace tsvo {
namespace {

TEST(NativeBytes, ValidUtf8IsWellFormedOnly)
{
    EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_TRUE(is_valid_utf8(""));
    // A stray byte, an overlong slash, a surrogate, a cut sequence, beyond U+10FFFF.
    for (const std::string bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

TEST(NativeBytes, StrayBytesReadAsHexAndRoundTripExactly)
{
    struct Case {
        const char* name;
        std::string bytes;
        QString readable;
    };
    const Case cases[] = {
        {"plain", "clip.mov", QStringLiteral("clip.mov")},
        {"accented", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"latin-1 byte", "caf\xe9.wav", QStringLiteral("caf\\xe9.wav")},
        {"cut sequence", "a\xe2\x82/b", QStringLiteral("a\\xe2\\x82/b")},
        {"emoji then stray", "\xf0\x9f\x98\x80\xff", QStringLiteral("\U0001F600\\xff")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readable_bytes(c.bytes), c.readable);
        EXPECT_EQ(native_bytes(text_from_native_bytes(c.bytes)), c.bytes);
    }
    // Well-formed text never holds lone surrogates, so valid names pass unchanged.
    EXPECT_EQ(text_from_native_bytes("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
}

} // namespace
} // namespace tsvo
