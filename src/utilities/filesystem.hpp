#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace tsvo {

// True when `candidate` is `root` or lies below it, comparing whole path
// components ("/proj2/x" is not within "/proj"). Both paths must already be
// absolute and normalised; nothing is resolved here.
bool path_is_within(const std::filesystem::path& root, const std::filesystem::path& candidate);

// The status of the path itself, without following a final symbolic link;
// empty when it does not exist. Other failures throw OsError.
std::optional<struct stat> lstat_path(const std::filesystem::path& path);

// Existence without following links: a dangling symbolic link exists.
bool exists_no_follow(const std::filesystem::path& path);

// Whether something is at `place` that is not `file` itself. Files are
// compared by device and inode, so a letter-case variant of the file's own
// name on a case-insensitive volume finds the file, not another one.
// Neither path is followed past a final link.
bool holds_another_file(const std::filesystem::path& place, const std::filesystem::path& file);

// Renames `from` to `to` in one step and never replaces anything at `to`
// (an existing file, link or even empty directory gives EEXIST). Throws
// OsError naming `to` on failure.
void publish_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A leading "~" or "~/" becomes the home folder ($HOME when set and not
// empty, otherwise the password entry of the effective user). Every other
// path, "~other/x" included, comes back unchanged.
std::filesystem::path expand_user(const std::filesystem::path& path);

// A verified copy writes through a hidden file of this prefix followed by
// 32 lower-case hexadecimal digits in the target's folder, then publishes
// it under its real name; a killed copy can leave one behind.
inline constexpr std::string_view COPY_TEMPORARY_PREFIX = ".tsvo-copy-";

// True for the name of such a temporary copy (the whole name, exactly).
bool is_copy_temporary_name(std::string_view name);

// Whether the effective user may list, create in and enter the directory.
bool can_read_write_enter(const std::filesystem::path& directory);

} // namespace tsvo
