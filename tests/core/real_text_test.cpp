/*
 * Checks that real_text writes a double as the shortest plain decimal that reads back to the same
 * value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/real_text.hpp"

namespace {

TEST(RealText, ShortestRoundTripWithAPointAndNoExponent)
{
    struct Case {
        double value;
        const char* expected;
    };
    // Large and small values are spelled out: 1e16 gets all its zeros plus .0, and 1e-7 becomes
    // 0.0000001.
    const Case cases[] = {
        {12.0, "12.0"},
        {0.125, "0.125"},
        {0.1, "0.1"},
        {1e16, "10000000000000000.0"},
        {1e-7, "0.0000001"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::real_text(c.value).toStdString(), c.expected) << c.expected;
        EXPECT_EQ(tsvo::real_text(c.value).toDouble(), c.value) << c.expected;
    }
}

} // namespace
