/*
 * Opens and lists folders through descriptors, so that a walk works on the folder it opened and
 * not on a path that may change meanwhile. Both open functions go through one helper that refuses
 * links; list_folder then reads the names, sorts them and takes each status relative to the same
 * descriptor.
 */
#include "services/recovery/read_only_folder.hpp"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#ifndef O_NOATIME
// Where the platform lacks the flag, zero adds nothing to the open flags.
#define O_NOATIME 0
#endif

namespace tsvo::recovery {

namespace {

// The descriptor, or -1.
int open_folder_descriptor(int parent_fd, const std::filesystem::path& name)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent_fd, name.c_str(), flags | O_NOATIME);
    // EPERM is how O_NOATIME is refused to someone who does not own the folder; other errors would
    // come back unchanged, so they are not retried.
    if (fd < 0 && errno == EPERM) {
        fd = ::openat(parent_fd, name.c_str(), flags);
    }
    return fd;
}

} // namespace

std::optional<FileDescriptor> open_folder_read_only(int parent_fd, const std::filesystem::path& name)
{
    const int fd = open_folder_descriptor(parent_fd, name);
    if (fd < 0) {
        return std::nullopt;
    }
    return std::optional<FileDescriptor>(std::in_place, fd);
}

std::optional<FileDescriptor> open_folder_below(int parent_fd, const std::filesystem::path& relative)
{
    int current = -1;
    for (const std::filesystem::path& part : relative) {
        // Each part is opened inside the one before: "a/b" opens a under parent_fd, then b under
        // a, then closes a. The caller's parent_fd is not closed here.
        const int next = open_folder_descriptor(current >= 0 ? current : parent_fd, part);
        if (current >= 0) {
            ::close(current);
        }
        if (next < 0) {
            return std::nullopt;
        }
        current = next;
    }
    // A path without components opens nothing.
    if (current < 0) {
        return std::nullopt;
    }
    return std::optional<FileDescriptor>(std::in_place, current);
}

std::vector<FolderEntry> list_folder(int folder_fd)
{
    std::vector<FolderEntry> entries;
    // fdopendir takes over the descriptor it is given; the caller keeps its own.
    const int listing_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) {
        return entries;
    }
    // The duplicate shares its read position with folder_fd, hence the rewind below: without it a
    // second listing of the same descriptor would start where the first one ended.
    DIR* folder = ::fdopendir(listing_fd);
    if (folder == nullptr) {
        ::close(listing_fd);
        return entries;
    }
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back(FolderEntry{std::string(name)});
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (FolderEntry& entry : entries) {
        // An entry that vanished since it was read stays in the list, with examined false.
        entry.examined = ::fstatat(folder_fd, entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return entries;
}

} // namespace tsvo::recovery
