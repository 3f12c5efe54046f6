/*
 * Checks the text forms of a log record: the line for the log file, the timestamp and message kept
 * in the buffer, logger names and exception traces. Records are built from one fixed instant, so
 * the results can be compared as whole strings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "utilities/logging/logger.hpp"
#include "utilities/logging/record_format.hpp"

namespace {

using namespace std::chrono;
using tsvo::logging::Level;
using tsvo::logging::LogRecord;

const sys_seconds base = sys_days{2026y / March / 1} + 9h + 5min + 7s;

// A whole second is written without a fraction, and otherwise six digits are padded with zeros: 1
// microsecond gives ".000001". The nanosecond row compiles only where system_clock counts that
// finely, since durations do not convert to a coarser unit implicitly.
TEST(LogFormat, BufferedAtHasMicrosecondsAndOffset)
{
    struct Case {
        system_clock::time_point instant;
        const char* expected;
    };
    const Case cases[] = {
        {base + 42123us, "2026-03-01T09:05:07.042123+00:00"},
        {base, "2026-03-01T09:05:07+00:00"},
        {base + 1us, "2026-03-01T09:05:07.000001+00:00"},
        {base + 500ms, "2026-03-01T09:05:07.500000+00:00"},
        {base + 999999999ns, "2026-03-01T09:05:07.999999+00:00"},  // truncated, never rounded up
        {system_clock::time_point{}, "1970-01-01T00:00:00+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::logging::format_buffered_at(c.instant).toStdString(), c.expected);
    }
}

// The file line has milliseconds, cut and not rounded, so 42999 microseconds give ",042". A trace
// follows on its own lines, and the record ends in exactly one newline whether or not the trace
// brought one.
TEST(LogFormat, FileRecordLineAndTrace)
{
    struct Case {
        LogRecord record;
        const char* expected;
    };
    const Case cases[] = {
        {{base + 42999us, Level::Info, "tessivar_file_vexo", "Ready", {}},
         "2026-03-01 09:05:07,042Z INFO tessivar_file_vexo \u2014 Ready\n"},
        {{base, Level::Error, "tessivar_file_vexo.scanner", "Scan failed", "std::runtime_error: disk gone\n"},
         "2026-03-01 09:05:07,000Z ERROR tessivar_file_vexo.scanner \u2014 Scan failed\n"
         "std::runtime_error: disk gone\n"},
        {{base + 7ms, Level::Critical, "tessivar_file_vexo", "Unhandled \u00e9t\u00e9", "line 1\nline 2"},
         "2026-03-01 09:05:07,007Z CRITICAL tessivar_file_vexo \u2014 Unhandled \u00e9t\u00e9\nline 1\nline 2\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::logging::format_file_record(c.record).toUtf8().toStdString(), c.expected);
    }
}

// A buffered record has no field for the trace, so it is joined to the message with a newline.
TEST(LogFormat, BufferedRecordCarriesTraceInMessage)
{
    const LogRecord record{base + 3us, Level::Warning, "tessivar_file_vexo.workers", "Skipped", "E: x"};
    const tsvo::logging::BufferedRecord expected{"2026-03-01T09:05:07.000003+00:00", "WARNING",
                                                 "tessivar_file_vexo.workers", "Skipped\nE: x"};
    EXPECT_EQ(tsvo::logging::to_buffered_record(record), expected);
}

TEST(LogFormat, LoggerNamesAndExceptionTrace)
{
    EXPECT_EQ(tsvo::logging::logger().name(), "tessivar_file_vexo");
    EXPECT_EQ(tsvo::logging::logger("main_window").name(), "tessivar_file_vexo.main_window");

    EXPECT_EQ(tsvo::logging::exception_trace(std::runtime_error("disk gone")), "std::runtime_error: disk gone");
    const std::system_error error(std::make_error_code(std::errc::io_error), "read");
    // Only the beginning is compared, because the text that what() adds for the error code comes
    // from the platform.
    EXPECT_TRUE(tsvo::logging::exception_trace(error).startsWith("std::system_error: read"));
}

} // namespace
