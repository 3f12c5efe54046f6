#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "utilities/logging/logger.hpp"
#include "utilities/logging/qt_message_routing.hpp"
#include "utilities/logging/startup_buffer.hpp"
#include "utilities/logging/storage_root.hpp"

namespace tsvo::logging {

// Size limit and number of old files of the application log.
struct RotationLimits {
    std::uint64_t max_bytes = 5242880;
    int backup_count = 5;

    bool operator==(const RotationLimits&) const = default;
};

// Sets up the application log: top logger at INFO, the start-up buffer
// attached (once), and a rotating "application.log" in `log_directory`
// (default: default_log_directory(); a relative folder is made absolute).
// File handlers for any other path are detached and closed; calling it
// again for the same folder changes nothing. The storage root's fallback
// warning, when no log file has it yet, is written first into the file it
// opens. Returns the log file path, or nothing when the folder or file
// cannot be used: then a warning waits in the buffer and records are only
// buffered.
std::optional<std::filesystem::path> configure_logging(std::optional<std::filesystem::path> log_directory = {},
                                                       RotationLimits limits = {});

// For tests: the number of log file handlers attached to the top logger,
// the file of the first one, and a way back to the unconfigured state
// (every handler detached, files closed, buffer emptied, level INFO).
std::size_t attached_file_handler_count();
std::optional<std::filesystem::path> current_log_file();
void reset_logging_for_tests();

} // namespace tsvo::logging
