#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "utilities/file_descriptor.hpp"

namespace tsvo::recovery {

// A folder opened only to be listed: read-only, never through a final link,
// and without moving its access time where the system allows it (only the
// owner, or root, may ask for that; anyone else lists it the usual way).
// Listing a folder through a plain descriptor under relatime is a write to
// the medium being recovered.

// Opens `name` inside the folder open as `parent_fd` (AT_FDCWD for a path).
// Empty when it is not a folder, is a link, or cannot be opened.
std::optional<FileDescriptor> open_folder_read_only(int parent_fd, const std::filesystem::path& name);

// Opens the folder at `relative` below the folder open as `parent_fd`, one
// component at a time, so that no link is followed on the way.
std::optional<FileDescriptor> open_folder_below(int parent_fd, const std::filesystem::path& relative);

// One entry of a listed folder and its status, read without following a
// link; `examined` is false when the status could not be read.
struct FolderEntry {
    std::string name;
    struct stat status {};
    bool examined = false;

    bool is_regular_file() const { return examined && S_ISREG(status.st_mode); }
    bool is_folder() const { return examined && S_ISDIR(status.st_mode); }
};

// The entries of the folder open as `folder_fd`, "." and ".." left out, in
// byte order of their names so that walks are repeatable. Empty when the
// folder cannot be listed.
std::vector<FolderEntry> list_folder(int folder_fd);

} // namespace tsvo::recovery
