/*
 * Measures an image's brightness spread by shrinking it to a small copy and counting a grid of
 * that copy's pixels into luma_bin's bins.
 */
#include "ui/preview/luma_histogram.hpp"

#include <algorithm>

#include "utilities/rounding.hpp"

namespace tsvo::ui {

int luma_bin(int red, int green, int blue)
{
    // The weights add up to 1, so white reaches bin 31; mid grey 128 gives 15.56 and lands in bin
    // 16.
    const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    const auto bin = static_cast<int>(round_half_even(luma / 255.0 * (LUMA_BINS - 1)));
    return std::clamp(bin, 0, LUMA_BINS - 1);
}

LumaHistogram luma_histogram(const QImage& image)
{
    LumaHistogram bins{};
    if (image.isNull()) {
        return bins;
    }
    // Format_RGB32 stores each pixel as one 32-bit QRgb, which the scan-line cast below relies on.
    const QImage sample = image.scaled(160, 90, Qt::KeepAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < sample.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(sample.constScanLine(y));
        for (int x = 0; x < sample.width(); x += 2) {
            ++bins[static_cast<std::size_t>(luma_bin(qRed(row[x]), qGreen(row[x]), qBlue(row[x])))];
        }
    }
    return bins;
}

} // namespace tsvo::ui
