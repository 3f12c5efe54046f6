#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

// Names the application state folder in place of the installation's
// (`tsvo --data-root DIR` sets it; tests and scripts point it elsewhere).
inline constexpr const char* DATA_ROOT_VARIABLE = "TESSIVAR_FILE_VEXO_DATA_ROOT";

// The folder under which the application keeps its own files (data/,
// logs/, resources/): $TESSIVAR_FILE_VEXO_DATA_ROOT, made absolute, when it
// is set and not empty; otherwise the folder next to the installation: the
// folder of the executable, symbolic links resolved, or for a macOS bundle
// the folder containing the bundle. When that folder is not writable (an
// install under /usr) the per-user fallback_storage_root() is used instead
// and one WARNING naming it is logged per process.
std::filesystem::path application_storage_root();

// The storage root for a given executable folder: the folder itself, or
// three levels further up when it is named "MacOS" (".../X.app/Contents/MacOS").
std::filesystem::path storage_root_for_executable_directory(const std::filesystem::path& directory);

// The folder used when the installation's own folder is not writable:
// $XDG_DATA_HOME/tessivar-production-vexo when that variable holds an
// absolute path, otherwise ~/.local/share/tessivar-production-vexo.
std::filesystem::path fallback_storage_root();

// Whether the application may keep its files in folder: it exists and the
// effective user may list, create in and enter it, or it does not exist yet
// and its parent folder allows that.
bool storage_root_is_writable(const std::filesystem::path& folder);

// The pure choice: the installation's root when it is writable, else the fallback.
std::filesystem::path choose_storage_root(const std::filesystem::path& executable_root, bool writable,
                                          const std::filesystem::path& fallback);

// application_storage_root() for a given executable folder and writability
// check: applies the bundle rule, then the fallback when is_writable says
// no, logging the process's one fallback WARNING (at the first such call
// made while a log handler is attached, so it is never lost to an
// unconfigured logger).
std::filesystem::path storage_root_for(const std::filesystem::path& executable_directory,
                                       const std::function<bool(const std::filesystem::path&)>& is_writable);

// The fallback WARNING when it was logged while no log file was attached
// (configure_logging works out the log folder, and so logs it, before it
// opens the file), at most once per process: configure_logging writes it
// into the log file it opens next. Empty once taken.
std::optional<LogRecord> take_unfiled_storage_root_warning();

// Lets the fallback WARNING be logged again and forgets an unfiled one
// (tests only).
void reset_storage_root_warning_for_tests();

// $TESSIVAR_FILE_VEXO_LOG_DIR with a leading "~" expanded when it is set and
// not empty, otherwise "logs" under the application storage root.
std::filesystem::path default_log_directory();

} // namespace tsvo::logging
