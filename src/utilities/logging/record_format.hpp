#pragma once

#include <chrono>

#include <QString>

#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

// The buffered "at" text: UTC, ISO 8601 with microseconds and "+00:00",
// e.g. "2026-03-01T09:05:07.042123+00:00"; the fraction is left out when
// the microseconds are 0 ("2026-03-01T09:05:07+00:00").
QString format_buffered_at(std::chrono::system_clock::time_point instant);

// The log file's time stamp: "2026-03-01 09:05:07,042Z" (UTC, milliseconds
// truncated).
QString format_file_time(std::chrono::system_clock::time_point instant);

// One record as written to the log file: "<time> LEVEL logger — message",
// the trace on further lines, and a final "\n".
QString format_file_record(const LogRecord& record);

// The start-up buffer's form of a record.
BufferedRecord to_buffered_record(const LogRecord& record);

} // namespace tsvo::logging
