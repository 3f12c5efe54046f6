#include "utilities/rounding.hpp"

#include <charconv>
#include <cfenv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace tsvo {

namespace {

// Makes sure round-to-nearest-even is the active floating-point mode for
// the scope, restoring whatever mode the caller had.
class NearestRounding {
public:
    NearestRounding() : previous_(std::fegetround())
    {
        if (previous_ != FE_TONEAREST) {
            std::fesetround(FE_TONEAREST);
        }
    }
    ~NearestRounding()
    {
        if (previous_ != FE_TONEAREST) {
            std::fesetround(previous_);
        }
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    int previous_;
};

// Rounding to more places than this changes no double (the smallest
// subnormal is about 4.9e-324), so the value is returned as it is; Python's
// round() uses the same bound.
constexpr int MAX_DIGITS = 323;

} // namespace

double round_half_even(double value, int digits)
{
    if (digits < 0) {
        throw std::invalid_argument("round_half_even: digits must not be negative");
    }
    if (!std::isfinite(value) || value == 0.0) {
        return value;
    }
    if (digits == 0) {
        NearestRounding mode;
        return std::nearbyint(value);
    }
    if (digits > MAX_DIGITS) {
        return value;
    }
    // std::to_chars in fixed notation with a precision prints the exact
    // binary value correctly rounded, ties to even, independent of the C
    // locale; reading the text back gives the nearest double to the
    // rounded decimal. This is the same two-step method Python uses.
    char text[1 + 309 + 1 + MAX_DIGITS + 8];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    if (written.ec != std::errc{}) {
        throw std::logic_error("round_half_even: formatting buffer too small");
    }
    double result = 0.0;
    const auto parsed = std::from_chars(text, written.ptr, result, std::chars_format::fixed);
    if (parsed.ec != std::errc{}) {
        throw std::logic_error("round_half_even: could not read back the rounded value");
    }
    return result;
}

std::int64_t round_half_even_to_int(double value)
{
    if (!std::isfinite(value)) {
        throw std::invalid_argument("round_half_even_to_int: value is not a finite number");
    }
    double rounded = 0.0;
    {
        NearestRounding mode;
        rounded = std::nearbyint(value);
    }
    // 2^63 is exactly representable; every double below it in magnitude
    // (and -2^63 itself) fits in int64.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit || rounded < -limit) {
        throw std::out_of_range("round_half_even_to_int: value does not fit in 64 bits");
    }
    return static_cast<std::int64_t>(rounded);
}

} // namespace tsvo
