#include "utilities/file_metadata.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/xattr.h>

#include "core/errors.hpp"

namespace tsvo {

namespace {

// The file system does not keep this kind of metadata at all (FAT and
// exFAT volumes have no permission bits, many keep no extended attributes).
bool not_kept_by_file_system(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Reads one listing or value through the size-then-fill protocol of the
// *xattr calls, retrying when it grew in between. Returns false when the
// file system keeps no extended attributes or the attribute went away.
template <typename Call>
bool read_xattr(std::vector<char>& into, const Call& call, const std::filesystem::path& source)
{
    for (;;) {
        ssize_t size = call(nullptr, 0);
        if (size >= 0) {
            into.resize(static_cast<std::size_t>(size));
            size = size == 0 ? 0 : call(into.data(), into.size());
            if (size >= 0) {
                into.resize(static_cast<std::size_t>(size));
                return true;
            }
        }
        if (errno == ERANGE) {
            continue;
        }
        if (not_kept_by_file_system(errno) || errno == ENODATA) {
            return false;
        }
        throw OsError::from_errno(errno, source.string());
    }
}

void copy_extended_attributes(int from, int to, const std::filesystem::path& source,
                              const std::filesystem::path& target)
{
    std::vector<char> names;
    if (!read_xattr(names, [from](char* list, std::size_t size) { return ::flistxattr(from, list, size); }, source)) {
        return;
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* const name = names.data() + at;
        const std::string_view name_view(name, ::strnlen(name, names.size() - at));
        at += name_view.size() + 1;
        if (name_view.empty()) {
            continue;
        }
        const auto get = [from, name](char* data, std::size_t size) { return ::fgetxattr(from, name, data, size); };
        if (!read_xattr(value, get, source)) {
            continue;
        }
        if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0) {
            continue;
        }
        // Passed over: attributes the target's file system cannot keep, and
        // those of the privileged namespaces (security.*, trusted.*,
        // system.*) this process may not set or the target's security
        // policy refuses. An operator's own user.* attributes must arrive,
        // so any refusal of one fails the copy.
        const bool privileged = !name_view.starts_with("user.");
        if (not_kept_by_file_system(errno) || (privileged && (errno == EPERM || errno == EACCES))) {
            continue;
        }
        throw OsError::from_errno(errno, target.string());
    }
}

} // namespace

void copy_file_metadata(int from, const struct stat& from_status, int to, const std::filesystem::path& source,
                        const std::filesystem::path& target)
{
    copy_extended_attributes(from, to, source, target);
    // FAT and exFAT refuse permission changes they cannot represent with
    // EPERM; the content is what matters on such a volume.
    if (::fchmod(to, from_status.st_mode & 07777) != 0 && errno != EPERM && !not_kept_by_file_system(errno)) {
        throw OsError::from_errno(errno, target.string());
    }
    const struct timespec times[2] = {from_status.st_atim, from_status.st_mtim};
    if (::futimens(to, times) != 0) {
        throw OsError::from_errno(errno, target.string());
    }
}

} // namespace tsvo
