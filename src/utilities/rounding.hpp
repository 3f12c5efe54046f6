#pragma once

#include <cstdint>

namespace tsvo {

// Rounds to `digits` places after the decimal point, ties to even
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2). The decision is taken on the exact
// binary value, so 2.675 (stored as 2.67499999...) gives 2.67, as
// Python's round() does. NaN and infinities come back unchanged.
// Negative `digits` is a programming error (std::invalid_argument).
double round_half_even(double value, int digits = 0);

// Rounds to the nearest integer, ties to even. Throws std::invalid_argument
// for NaN or an infinity and std::out_of_range when the result does not
// fit in 64 bits.
std::int64_t round_half_even_to_int(double value);

} // namespace tsvo
