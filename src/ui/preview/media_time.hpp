#pragma once

#include <cstdint>

#include <QString>

namespace tsvo::ui {

// One frame step of the transport, in milliseconds.
inline constexpr std::int64_t FRAME_STEP_MS = 42;

// "MM:SS", or "HH:MM:SS" from one hour on; whole seconds rounded down,
// negative times shown as 00:00.
QString format_media_time(std::int64_t milliseconds);

// "{position} / {duration}".
QString transport_time_label(std::int64_t position_ms, std::int64_t duration_ms);

// The position after stepping `direction` frames (negative steps back), never below 0.
std::int64_t stepped_position(std::int64_t position_ms, int direction);

// The playback rate a speed entry such as "0.5×" stands for; 1 when the
// text is not a positive number.
double playback_rate_from_text(const QString& text);

} // namespace tsvo::ui
