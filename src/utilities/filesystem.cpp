/*
 * Stateless helpers that compare and expand paths and ask the kernel about files. The lstat-based
 * ones look at a final symbolic link itself, not at its target. Failures surface differently:
 * lstat_path and publish_no_replace throw OsError naming a path, while the yes-or-no checks fold
 * an error into their answer.
 */
#include "utilities/filesystem.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#include <linux/fs.h>
#endif

#include "core/errors.hpp"

namespace tsvo {

namespace {

// Path components without the empty one a trailing separator leaves.
std::vector<std::filesystem::path> components(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

std::optional<std::string> passwd_home_directory()
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion; 1024 bytes then serve as a start, and ERANGE
    // below doubles them to 2048, 4096 and so on.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    struct passwd entry{};
    struct passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
}

} // namespace

// Compares whole components, so "/a/b" holds itself and "/a/b/c" but not "/a/bc". The test is
// purely textual: "/a/../x" counts as within "/a", and symbolic links are not resolved.
bool path_is_within(const std::filesystem::path& root, const std::filesystem::path& candidate)
{
    const auto root_parts = components(root);
    const auto candidate_parts = components(candidate);
    if (candidate_parts.size() < root_parts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < root_parts.size(); ++i) {
        if (root_parts[i] != candidate_parts[i]) {
            return false;
        }
    }
    return true;
}

std::optional<struct stat> lstat_path(const std::filesystem::path& path)
{
    struct stat status{};
    if (::lstat(path.c_str(), &status) == 0) {
        return status;
    }
    // Both errors mean that nothing has this name. Others, such as EACCES, leave the question open
    // and must not pass for absence.
    if (errno == ENOENT || errno == ENOTDIR) {
        return std::nullopt;
    }
    throw OsError::from_errno(errno, path.string());
}

bool exists_no_follow(const std::filesystem::path& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0;
}

// Device and inode together identify a file, so a hard link to `file` at `place` is not another
// one. If `place` can be examined but `file` cannot, the answer is true.
bool holds_another_file(const std::filesystem::path& place, const std::filesystem::path& file)
{
    struct stat there {};
    if (::lstat(place.c_str(), &there) != 0) {
        return false;
    }
    struct stat own {};
    if (::lstat(file.c_str(), &own) != 0) {
        return true;
    }
    return there.st_dev != own.st_dev || there.st_ino != own.st_ino;
}

void publish_no_replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The kernel checks for an existing target and renames in one step, so a file appearing at the
    // last moment fails the call with EEXIST instead of being overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        throw OsError::from_errno(errno, to.string());
    }
}

std::filesystem::path expand_user(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    // Only "~" alone or before a slash is expanded; "~name" comes back unchanged.
    if (text.empty() || text[0] != '~' || (text.size() > 1 && text[1] != '/')) {
        return path;
    }
    std::string home;
    const char* env_home = std::getenv("HOME");
    if (env_home != nullptr && *env_home != '\0') {
        home = env_home;
    } else if (auto entry = passwd_home_directory()) {
        home = *entry;
    } else {
        return path;
    }
    // The home folder replaces the "~"; the rest, separator included, is kept.
    while (!home.empty() && home.back() == '/') {
        home.pop_back();
    }
    std::string expanded = home + text.substr(1);
    // A home of "/" was trimmed to nothing above, so "~/x" gives "/x", while a bare "~" would
    // leave an empty path and becomes "/".
    return expanded.empty() ? std::filesystem::path("/") : std::filesystem::path(expanded);
}

bool can_read_write_enter(const std::filesystem::path& directory)
{
    // AT_EACCESS tests the effective user and group, as opening a file does, instead of the real
    // ones.
    return ::faccessat(AT_FDCWD, directory.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) == 0;
}

bool is_copy_temporary_name(std::string_view name)
{
    if (name.size() != COPY_TEMPORARY_PREFIX.size() + 32 || !name.starts_with(COPY_TEMPORARY_PREFIX)) {
        return false;
    }
    for (const char c : name.substr(COPY_TEMPORARY_PREFIX.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace tsvo
