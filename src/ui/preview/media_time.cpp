/*
 * Converts the transport's millisecond positions to clock text and its speed text to a number; the
 * functions keep no state.
 */
#include "ui/preview/media_time.hpp"

#include <algorithm>

namespace tsvo::ui {

namespace {

QString two_digits(std::int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString format_media_time(std::int64_t milliseconds)
{
    // Clamping first keeps the divisions and remainders below from going negative; 3725900 ms
    // becomes 3725 s, shown as 01:02:05.
    const std::int64_t total_seconds = std::max<std::int64_t>(0, milliseconds) / 1000;
    const std::int64_t hours = total_seconds / 3600;
    const std::int64_t minutes = total_seconds / 60 % 60;
    const std::int64_t seconds = total_seconds % 60;
    if (hours > 0) {
        return two_digits(hours) + ':' + two_digits(minutes) + ':' + two_digits(seconds);
    }
    return two_digits(minutes) + ':' + two_digits(seconds);
}

QString transport_time_label(std::int64_t position_ms, std::int64_t duration_ms)
{
    return format_media_time(position_ms) + QStringLiteral(" / ") + format_media_time(duration_ms);
}

std::int64_t stepped_position(std::int64_t position_ms, int direction)
{
    // Stepping back from 30 ms gives -12, held at 0; no upper limit applies, as the duration is
    // not passed in.
    return std::max<std::int64_t>(0, position_ms + direction * FRAME_STEP_MS);
}

double playback_rate_from_text(const QString& text)
{
    QString number = text.trimmed();
    number.remove(QChar(0x00D7)); // ×
    // Either form of the sign may be typed: "1.5×" and "1.5X" both leave "1.5".
    number.remove(QLatin1Char('x'), Qt::CaseInsensitive);
    bool ok = false;
    const double rate = number.trimmed().toDouble(&ok);
    return ok && rate > 0.0 ? rate : 1.0;
}

} // namespace tsvo::ui
