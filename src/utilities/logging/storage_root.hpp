#pragma once

#include <filesystem>

namespace tsvo::logging {

// The folder next to the installation under which the application keeps
// its own files: the folder of the executable, symbolic links resolved, or
// for a macOS bundle the folder containing the bundle.
std::filesystem::path application_storage_root();

// The storage root for a given executable folder: the folder itself, or
// three levels further up when it is named "MacOS" (".../X.app/Contents/MacOS").
std::filesystem::path storage_root_for_executable_directory(const std::filesystem::path& directory);

// $TESSIVAR_FILE_VEXO_LOG_DIR with a leading "~" expanded when it is set and
// not empty, otherwise "logs" under the application storage root.
std::filesystem::path default_log_directory();

} // namespace tsvo::logging
