/*
 * Recognises a freedesktop trash, finds where a trashed entry came from and works out its place in
 * the recovered tree. trashed_original_path reads the info file with read_small_file and gives the
 * text to parse_trash_info, which decodes the path; trashed_hierarchy turns an absolute original
 * path into a relative one. Files are looked up relative to open folder descriptors, so renaming
 * the trash folder meanwhile does not redirect them. Unreadable or malformed info gives an empty
 * result, not an exception.
 */
#include "services/recovery/freedesktop_trash.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/constants.hpp"
#include "services/recovery/candidate_values.hpp"
#include "services/recovery/read_only_folder.hpp"
#include "utilities/file_descriptor.hpp"
#include "utilities/filesystem.hpp"

#ifndef O_NOATIME
// With the value 0 the flag has no effect on systems that lack it, and the open call needs no
// second form.
#define O_NOATIME 0
#endif

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// A symbolic link to a folder does not count, since the link itself is examined.
bool has_folder(int folder_fd, const char* name)
{
    struct stat status {};
    return ::fstatat(folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Gives raw bytes without checking their encoding: "a%20b" becomes "a b", while "+" stays as it
// is. One bad escape rejects the whole text.
std::optional<std::string> percent_decoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // Both digits must exist: in "a%2" the sign is at index 1, and 1 + 2 reaches the size of
        // 3.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

// Dropping "\r" as well lets files with Windows line ends parse the same way.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads at most TRASH_INFO_LIMIT + 1 bytes, so that a larger file is told apart.
std::optional<std::string> read_small_file(int folder_fd, const std::string& name)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the type check below then
    // rejects; O_NOFOLLOW refuses a symbolic link as the last component.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int raw = ::openat(folder_fd, name.c_str(), flags | O_NOATIME);
    // Linux refuses O_NOATIME with EPERM to callers who do not own the file, so the open is tried
    // again without it.
    if (raw < 0 && errno == EPERM) {
        raw = ::openat(folder_fd, name.c_str(), flags);
    }
    if (raw < 0) {
        return std::nullopt;
    }
    const FileDescriptor fd(raw);
    struct stat status {};
    // Examines the opened file, not its name, so a swap after the open cannot get round the check.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::string text(TRASH_INFO_LIMIT + 1, '\0');
    std::size_t done = 0;
    // read may return less than asked for, so it repeats until the end of the file or a full
    // buffer.
    while (done < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done > TRASH_INFO_LIMIT) {
        return std::nullopt;
    }
    text.resize(done);
    return text;
}

} // namespace

bool is_freedesktop_trash(int folder_fd)
{
    return has_folder(folder_fd, "files") && has_folder(folder_fd, "info");
}

std::optional<fs::path> parse_trash_info(std::string_view text)
{
    bool in_group = false;
    bool seen_group = false;
    std::optional<fs::path> path;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline takes the rest of the text and leaves it empty, which ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // The group must come first; other groups are not ours to read.
            if (!seen_group && line != "[Trash Info]") {
                return std::nullopt;
            }
            in_group = line == "[Trash Info]";
            seen_group = true;
            continue;
        }
        if (!seen_group) {
            return std::nullopt;
        }
        // The first Path= of the group wins and later ones are ignored. The line is already
        // trimmed, so a path ending in a blank keeps it only when written as %20.
        if (in_group && line.starts_with("Path=") && !path) {
            const std::optional<std::string> decoded = percent_decoded(line.substr(5));
            // A zero byte would cut the path short in system calls that take C strings.
            if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) {
                return std::nullopt;
            }
            path = fs::path(*decoded);
        }
    }
    return path;
}

std::optional<fs::path> trashed_original_path(int info_fd, const std::string& name)
{
    const std::optional<std::string> text = read_small_file(info_fd, name + ".trashinfo");
    if (!text) {
        return std::nullopt;
    }
    return parse_trash_info(*text);
}

QString trashed_hierarchy(const fs::path& original, const fs::path& project_root, std::size_t below_entry_depth)
{
    fs::path normal = original.lexically_normal();
    // The second condition leaves a bare "/" alone.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path(); // a trailing "/"
    }
    const fs::path root = project_root.lexically_normal();
    // The project folder itself has no path below the root, so it is handled like an entry from
    // outside.
    if (normal.is_absolute() && path_is_within(root, normal) && normal != root) {
        const fs::path relative = normal.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != fs::path(TSVO_DIRECTORY)) {
            return path_text(relative.generic_string());
        }
    }
    // Outside the project: the folder that held the trashed entry, the
    // entry, and what lay below it.
    std::vector<fs::path> parts;
    // Dropping ".." keeps the result from climbing out of the folder it is later joined to.
    for (const fs::path& part : normal.relative_path()) {
        if (!part.empty() && part != "." && part != "..") {
            parts.push_back(part);
        }
    }
    // For "/data/docs/trip/a.jpg" with trip as the trashed entry the depth is 1, so 3 parts stay:
    // "docs/trip/a.jpg". The minimum covers short paths such as "/a.jpg", which has one part.
    const std::size_t keep = std::min(parts.size(), below_entry_depth + 2);
    fs::path kept;
    for (std::size_t i = parts.size() - keep; i < parts.size(); ++i) {
        kept /= parts[i];
    }
    return path_text(kept.generic_string());
}

} // namespace tsvo::recovery
