#pragma once

#include <array>

#include <QImage>

namespace tsvo::ui {

inline constexpr int LUMA_BINS = 32;
using LumaHistogram = std::array<int, LUMA_BINS>;

// The bin of one pixel: round(luma / 255 × 31), halves to even, within 0..31,
// with luma = 0.2126 R + 0.7152 G + 0.0722 B.
int luma_bin(int red, int green, int blue);

// Counts every second pixel in each direction of a copy scaled to fit
// 160 × 90 (aspect kept). A null image gives all zeros.
LumaHistogram luma_histogram(const QImage& image);

} // namespace tsvo::ui
