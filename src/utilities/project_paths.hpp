#pragma once

#include <filesystem>
#include <string_view>

#include <QString>

namespace tsvo {

// The path made absolute, symbolic links followed and "." and ".." removed;
// a path that does not exist yet is resolved as far as it exists. Throws
// OsError when resolving fails.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// The guard every file-changing engine passes a path through. Both paths
// are resolved (made absolute, symbolic links followed, "." and ".."
// removed; a candidate that does not exist yet is resolved as far as it
// exists). Returns the candidate relative to the root with "/" separators.
// Throws UnsafeFileOperationError when the candidate lies outside the
// project, is the project root itself or lies in the .tsvo folder; throws
// OsError when resolving fails.
QString relative_project_path(const std::filesystem::path& project_root, const std::filesystem::path& candidate);

// The directory holding the running program, from /proc/self/exe (usable
// before any Qt application object exists).
std::filesystem::path executable_directory();

// Where the read-only resources (assets/, docs/) lie: beside the programs,
// in the installed layout and in the build tree alike.
std::filesystem::path resource_directory();

// The absolute path of a resource given by a "/"-separated relative path.
// Nothing is checked; a missing resource gives a path that does not exist.
std::filesystem::path resource_path(std::string_view relative);

} // namespace tsvo
