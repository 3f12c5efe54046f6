/*
 * Writes straight to standard error instead of through a logger, so a failure in logging cannot
 * set off more logging.
 */
#include "utilities/logging/failure_report.hpp"

#include <cstdio>
#include <string>

namespace tsvo::logging {

void report_logging_failure(std::string_view detail) noexcept
{
    try {
        std::string line = "--- Logging error: ";
        line.append(detail);
        for (char& c : line) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        line += '\n';
        std::fputs(line.c_str(), stderr);
    } catch (...) {
        // Building the line can run out of memory; this literal needs no allocation.
        std::fputs("--- Logging error\n", stderr);
    }
}

} // namespace tsvo::logging
