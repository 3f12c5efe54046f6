#pragma once

#include <chrono>

#include <QString>

namespace tsvo {

// The current time in UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ". Fixed width, so
// stored timestamps sort as text in time order.
QString utc_now();

// The same format for any instant. Milliseconds are truncated, never
// rounded, and always printed as three digits.
QString format_utc(std::chrono::system_clock::time_point instant);

} // namespace tsvo
