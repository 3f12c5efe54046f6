/*
 * Turns a record into its two text forms: a line for the log file and a BufferedRecord for the
 * start-up buffer. Both split the time through split_utc and join message and trace through
 * message_with_trace, so they agree on the instant and the text and differ in time format and
 * layout. Nothing here keeps state.
 */
#include "utilities/logging/record_format.hpp"

#include <cstdio>

namespace tsvo::logging {

namespace {

using namespace std::chrono;

struct UtcParts {
    int year;
    unsigned month;
    unsigned day;
    int hours;
    int minutes;
    int seconds;
    long long micros;
};

UtcParts split_utc(system_clock::time_point instant)
{
    // floor keeps instants before 1970 on the earlier microsecond.
    const auto micro = floor<microseconds>(instant);
    // Flooring to the day as well keeps the time of day from going negative: one microsecond
    // before 1970 gives 1969-12-31 and a remainder of 23:59:59.999999.
    const auto day = floor<days>(micro);
    const year_month_day date{day};
    const hh_mm_ss time{micro - day};
    return {static_cast<int>(date.year()),       static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day()),   static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
            static_cast<long long>(time.subseconds().count())};
}

// The message with the trace, if any, on the following lines.
QString message_with_trace(const LogRecord& record)
{
    if (record.trace.isEmpty()) {
        return record.message;
    }
    QString trace = record.trace;
    // Trailing line breaks are removed because format_file_record adds its own; otherwise blank
    // lines would follow the record.
    while (trace.endsWith(QLatin1Char('\n'))) {
        trace.chop(1);
    }
    return record.message + QLatin1Char('\n') + trace;
}

} // namespace

QString format_buffered_at(system_clock::time_point instant)
{
    const UtcParts p = split_utc(instant);
    // The longer form takes 32 characters plus the terminator for a four-digit year; snprintf is
    // bounded by the buffer in any case.
    char text[48];
    if (p.micros == 0) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d+00:00", p.year, p.month, p.day, p.hours,
                      p.minutes, p.seconds);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld+00:00", p.year, p.month, p.day,
                      p.hours, p.minutes, p.seconds, p.micros);
    }
    return QString::fromLatin1(text);
}

QString format_file_time(system_clock::time_point instant)
{
    const UtcParts p = split_utc(instant);
    char text[40];
    // Integer division truncates, so 42123 microseconds print as "042" and 999999 as "999",
    // without ever carrying into the seconds.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d,%03lldZ", p.year, p.month, p.day, p.hours,
                  p.minutes, p.seconds, p.micros / 1000);
    return QString::fromLatin1(text);
}

QString format_file_record(const LogRecord& record)
{
    return format_file_time(record.time) + QLatin1Char(' ') + level_name(record.level) + QLatin1Char(' ') +
           record.logger + QStringLiteral(" \u2014 ") + message_with_trace(record) + QLatin1Char('\n');
}

BufferedRecord to_buffered_record(const LogRecord& record)
{
    // Positional: the order must match the fields of BufferedRecord, which are all QString, so a
    // swap would still compile.
    return {format_buffered_at(record.time), level_name(record.level), record.logger, message_with_trace(record)};
}

} // namespace tsvo::logging
