/*
 * Lists a project or a clone folder by folder, using a stack of relative paths in place of
 * recursion. Both walks read each folder through one listing routine, which reports every entry
 * with its own status, so a link shows up as a link and is not entered. The source walk gathers
 * folders, regular files and their total size, while the clone walk gathers the paths of
 * everything that is not a folder. An error while reading a folder ends the walk with an
 * exception.
 */
#include "services/clone/clone_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "utilities/file_descriptor.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

constexpr std::string_view TSVO_FOLDER = ".tsvo";

std::string joined(const std::string& folder, std::string_view name)
{
    // The top folder is "", and a "/" put before its entries would make them absolute, so that
    // joining them to the root would discard the root.
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

fs::path absolute_of(const fs::path& root, const std::string& relative)
{
    return relative.empty() ? root : root / relative;
}

// One listed folder: (name, status) of every entry but "." and "..".
struct Listed {
    std::string name;
    struct stat status {};
};

// Lists the folder at `relative` under `root` (opened without following a
// link at any level below the root) and returns its entries with their
// own status.
std::vector<Listed> list_folder(const fs::path& root, const std::string& relative, struct stat* own_status)
{
    const fs::path path = absolute_of(root, relative);
    // If the folder was replaced by a link or a file since its parent was listed, the open fails
    // instead of following it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    FileDescriptor folder(fd);
    // Read from the open descriptor before the listing starts, so the access time is not yet
    // changed by this walk's own reading.
    if (own_status != nullptr && ::fstat(folder.get(), own_status) != 0) {
        throw OsError::from_errno(errno, path.string());
    }
    // closedir() also closes the descriptor the stream was made from; the duplicate leaves
    // `folder` open for the fstatat() calls and for its own cleanup.
    const int listing_fd = ::dup(folder.get());
    if (listing_fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    DIR* dir = ::fdopendir(listing_fd);
    if (dir == nullptr) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(listing_fd);
        throw OsError::from_errno(error, path.string());
    }
    std::vector<Listed> entries;
    try {
        for (;;) {
            // readdir() returns null both at the end and on an error, and only errno tells them
            // apart, so it is cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                if (errno != 0) {
                    throw OsError::from_errno(errno, path.string());
                }
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            Listed listed{std::string(name), {}};
            if (::fstatat(folder.get(), entry->d_name, &listed.status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    continue;   // gone while listing
                }
                throw OsError::from_errno(errno, (path / listed.name).string());
            }
            entries.push_back(std::move(listed));
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
    return entries;
}

} // namespace

SourceTree walk_source(const fs::path& root, const std::function<void()>& at_folder)
{
    SourceTree tree;
    std::vector<std::string> pending{std::string()};
    while (!pending.empty()) {
        std::string relative = std::move(pending.back());
        pending.pop_back();
        if (at_folder) {
            at_folder();
        }
        struct stat own {};
        const std::vector<Listed> entries = list_folder(root, relative, &own);
        // A folder is recorded before its subfolders are pushed, which puts parents first and the
        // root at the front; copy mode relies on both.
        tree.folders.push_back({relative, own.st_mode, own.st_atim, own.st_mtim});
        // These are pushed in reverse because the stack is popped from its end: for a and b, b
        // goes in first, and a is walked with its whole subtree before b.
        std::vector<std::string> subfolders;
        for (const Listed& entry : entries) {
            // Tested before the type, so a folder with such a name is left out with all it
            // contains.
            if (entry.name.starts_with("._")) {
                continue;
            }
            if (S_ISDIR(entry.status.st_mode)) {
                if (entry.name != TSVO_FOLDER) {
                    subfolders.push_back(joined(relative, entry.name));
                }
            } else if (S_ISREG(entry.status.st_mode)) {
                const auto size = static_cast<std::uint64_t>(entry.status.st_size);
                tree.files.push_back({joined(relative, entry.name), size});
                tree.bytes += size;
            }
        }
        // Depth first, in listing order.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return tree;
}

std::vector<std::string> walk_clone_entries(const fs::path& clone_root)
{
    std::vector<std::string> found;
    std::vector<std::string> pending{std::string()};
    while (!pending.empty()) {
        std::string relative = std::move(pending.back());
        pending.pop_back();
        for (const Listed& entry : list_folder(clone_root, relative, nullptr)) {
            if (S_ISDIR(entry.status.st_mode)) {
                // Unlike in walk_source(), a folder whose name begins with "._" is entered here;
                // the prefix is tested for other entries only.
                if (entry.name != TSVO_FOLDER) {
                    pending.push_back(joined(relative, entry.name));
                }
            } else if (!entry.name.starts_with("._")) {
                found.push_back(joined(relative, entry.name));
            }
        }
    }
    return found;
}

} // namespace tsvo::clone
