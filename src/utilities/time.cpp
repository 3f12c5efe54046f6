/*
 * Turns clock instants into UTC text by splitting them into a calendar day and a time within it.
 */
#include "utilities/time.hpp"

#include <cstdio>

namespace tsvo {

QString utc_now()
{
    return format_utc(std::chrono::system_clock::now());
}

QString format_utc(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    // floor (not duration_cast) so instants before 1970 also truncate
    // towards the earlier millisecond.
    const auto millis = floor<milliseconds>(instant);
    // Flooring keeps the remainder non-negative: 1 ms before 1970 gives day 1969-12-31 and
    // 23:59:59.999.
    const auto day = floor<days>(millis);
    const year_month_day date{day};
    const hh_mm_ss time{millis - day};

    // A four-digit year needs 24 characters and the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return QString::fromLatin1(text);
}

} // namespace tsvo
