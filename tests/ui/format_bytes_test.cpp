#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "ui/main_window/format_bytes.hpp"

namespace tsvo::ui {
namespace {

TEST(FormatBytes, PicksTheUnitAndDecimalsByAmount)
{
    constexpr std::int64_t KB = 1024;
    constexpr std::int64_t PB = KB * KB * KB * KB * KB;
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {
        {-5, "0.0 B"},
        {std::numeric_limits<std::int64_t>::min(), "0.0 B"},
        {0, "0.0 B"},
        {99, "99.0 B"},
        {100, "100 B"},
        {1023, "1,023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {100 * KB - 1, "100.0 KB"},  // 99.999 keeps one decimal and rounds up in print
        {100 * KB, "100 KB"},
        {1000 * KB, "1,000 KB"},
        {KB * KB - 1, "1,024 KB"},  // still below 1024 KB before rounding
        {KB * KB, "1.0 MB"},
        {5 * KB * KB * KB * KB, "5.0 TB"},
        {PB, "1.0 PB"},
        {1024 * PB, "1,024 PB"},
        {std::numeric_limits<std::int64_t>::max(), "8,192 PB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_bytes(c.value), QString::fromUtf8(c.expected)) << c.value;
    }
}

TEST(FormatBytes, PrintsExactHalvesToEven)
{
    // 100.5 KB and 101.5 KB are exact binary values: ties go to the even neighbour.
    EXPECT_EQ(format_bytes(102912), QStringLiteral("100 KB"));
    EXPECT_EQ(format_bytes(103936), QStringLiteral("102 KB"));
    // 0.25 KB = 256 B stays in bytes; 1.25 KB and 1.75 KB round to even tenths.
    EXPECT_EQ(format_bytes(1280), QStringLiteral("1.2 KB"));
    EXPECT_EQ(format_bytes(1792), QStringLiteral("1.8 KB"));
}

} // namespace
} // namespace tsvo::ui
