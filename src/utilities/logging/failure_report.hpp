#pragma once

#include <string_view>

namespace tsvo::logging {

// Writes one line about a failure inside the logging machinery to standard
// error. Never throws; line breaks in `detail` become blanks.
void report_logging_failure(std::string_view detail) noexcept;

} // namespace tsvo::logging
