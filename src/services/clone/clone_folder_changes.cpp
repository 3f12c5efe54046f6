/*
 * Makes folders and moves entries inside one clone folder without deleting what was there. Paths
 * are relative to the clone root with "/" between parts and must not begin with "/", since joining
 * an absolute path would discard the root. An entry in the way goes to the recovery area under its
 * own relative path, and the path returned for it is what move_back needs to restore it.
 */
#include "services/clone/clone_folder_changes.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/errors.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

// Each leading part of a relative path: "a/b/c" gives "a", "a/b", "a/b/c".
template <typename Fn>
void for_each_prefix(const std::string& relative, Fn&& fn)
{
    // No calls for an empty path, so the clone root itself is taken as present and as a real
    // folder.
    if (relative.empty()) {
        return;
    }
    std::size_t slash = 0;
    while ((slash = relative.find('/', slash)) != std::string::npos) {
        fn(relative.substr(0, slash));
        ++slash;
    }
    fn(relative);
}

void make_folder(const fs::path& folder)
{
    // An existing entry is accepted here and judged by the check below, which turns anything but a
    // folder into ENOTDIR.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        throw OsError::from_errno(errno, folder.string());
    }
    const std::optional<struct stat> status = lstat_path(folder);
    if (!status || !S_ISDIR(status->st_mode)) {
        throw OsError::from_errno(ENOTDIR, folder.string());
    }
}

} // namespace

std::string parent_of(const std::string& relative)
{
    // "a/b.mov" gives "a", and a name at the top level gives an empty string.
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string name_of(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

CloneFolderChanges::CloneFolderChanges(fs::path clone_root, std::string recovery_relative)
    : root_(std::move(clone_root)), recovery_(std::move(recovery_relative))
{
}

void CloneFolderChanges::ensure_folder(const std::string& relative)
{
    // Works from the outside in, so each parent is a real folder before its child is looked at.
    // The return inside ends the work on one part only.
    for_each_prefix(relative, [&](const std::string& part) {
        const std::optional<struct stat> status = lstat_path(root_ / part);
        if (status && S_ISDIR(status->st_mode)) {
            return;
        }
        if (status) {
            move_aside(part);
        }
        make_folder(root_ / part);
    });
}

bool CloneFolderChanges::is_real_folder(const std::string& relative) const
{
    bool real = true;
    for_each_prefix(relative, [&](const std::string& part) {
        if (real) {
            const std::optional<struct stat> status = lstat_path(root_ / part);
            real = status && S_ISDIR(status->st_mode);
        }
    });
    return real;
}

void CloneFolderChanges::ensure_recovery_folder(const std::string& relative)
{
    // Does not move obstacles aside as ensure_folder does, because move_aside itself depends on
    // this folder; an obstacle raises ENOTDIR instead.
    for_each_prefix(relative, [&](const std::string& part) { make_folder(root_ / part); });
}

std::string CloneFolderChanges::move_aside(const std::string& relative, const std::string& sub_area)
{
    const std::string kept = sub_area.empty() ? recovery_ + "/" + relative : recovery_ + "/" + sub_area + "/" + relative;
    ensure_recovery_folder(parent_of(kept));
    const fs::path from = root_ / relative;
    const fs::path to = root_ / kept;
    try {
        publish_no_replace(from, to);
    } catch (const OsError& error) {
        const std::optional<struct stat> status = lstat_path(from);
        // Only a regular file is carried across devices; other kinds of entry, and other errors,
        // pass on to the caller.
        if (error.error_number() != EXDEV || !status || !S_ISREG(status->st_mode)) {
            throw;
        }
        // The recovery area lies on another device (a mount inside the clone).
        move_file_no_replace(from, to);
    }
    // Both folders changed, so both are synced, the one that now holds the entry first.
    sync_folder(to.parent_path());
    sync_folder(from.parent_path());
    return kept;
}

void CloneFolderChanges::move_back(const std::string& kept, const std::string& relative)
{
    // If something already occupies the old place, nothing happens and the entry stays in the
    // recovery area.
    if (!lstat_path(root_ / relative)) {
        publish_no_replace(root_ / kept, root_ / relative);
        sync_folder((root_ / relative).parent_path());
    }
}

} // namespace tsvo::clone
