/*
 * Pins down rounding of doubles to a number of decimal digits and to a 64-bit integer, with ties
 * going to the even neighbour. Results are compared exactly, without a tolerance, and NaN,
 * infinity, negative digit counts and the limits of the integer range are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "utilities/rounding.hpp"

namespace {

TEST(RoundHalfEven, MatchesCorrectlyRoundedBinaryValue)
{
    struct Case {
        double value;
        int digits;
        double expected;
    };
    // For example, 2.675 is stored as about 2.6749999999999998 and gives 2.67, while 0.0005 is
    // stored slightly above the tie and gives 0.001.
    const Case cases[] = {
        {0.5, 0, 0.0},   {1.5, 0, 2.0},    {2.5, 0, 2.0},    {3.5, 0, 4.0},   {-0.5, 0, -0.0},
        {-1.5, 0, -2.0}, {-2.5, 0, -2.0},  {2.4999, 0, 2.0}, {2.6, 0, 3.0},
        // Exact binary ties go to even; values written as ties but stored
        // just below or above them round the way their binary value lies.
        {0.125, 2, 0.12}, {0.375, 2, 0.38}, {-0.125, 2, -0.12}, {0.25, 1, 0.2},
        {2.675, 2, 2.67}, {1.005, 2, 1.0},   {0.35, 1, 0.3},     {0.0005, 3, 0.001},
        {123.456, 1, 123.5}, {2.5, 1, 2.5},  {1e22, 2, 1e22},    {5e-324, 323, 0.0},
        {0.0025, 3, 0.003}, {0.0055, 3, 0.005}, {5e-324, 400, 5e-324},
    };
    for (const auto& c : cases) {
        const double result = tsvo::round_half_even(c.value, c.digits);
        EXPECT_EQ(result, c.expected) << c.value << " to " << c.digits;
        // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.value << " to " << c.digits;
    }
}

TEST(RoundHalfEven, NonFiniteAndBadDigits)
{
    EXPECT_TRUE(std::isnan(tsvo::round_half_even(std::nan(""), 2)));
    EXPECT_EQ(tsvo::round_half_even(INFINITY, 2), INFINITY);
    EXPECT_THROW(tsvo::round_half_even(1.0, -1), std::invalid_argument);
}

TEST(RoundHalfEvenToInt, TiesToEvenAndRangeChecks)
{
    struct Case {
        double value;
        std::int64_t expected;
    };
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-2.5, -2}, {-3.5, -4}, {7.49, 7},
                          {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::round_half_even_to_int(c.value), c.expected) << c.value;
    }
    // This is 2^63, one more than the largest int64_t; its negative, -2^63, still fits and is in
    // the table.
    EXPECT_THROW(tsvo::round_half_even_to_int(9223372036854775808.0), std::out_of_range);
    EXPECT_THROW(tsvo::round_half_even_to_int(std::nan("")), std::invalid_argument);
}

} // namespace
