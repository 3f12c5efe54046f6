/*
 * Reads a regular file into a string while holding the size to a limit that is checked twice,
 * first against the file's status and then against the bytes that really arrive.
 */
#include "services/bounded_file_read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "utilities/file_descriptor.hpp"

namespace tsvo {

namespace {


constexpr std::size_t CHUNK = 64 * 1024;

} // namespace

std::optional<std::string> read_file_within_limit(const std::filesystem::path& path, std::size_t limit)
{
    // limit + 1 below would wrap to 0 for this value, and the loop would never read.
    if (limit == std::numeric_limits<std::size_t>::max()) {
        throw std::invalid_argument("read_file_within_limit needs a limit below the largest size");
    }
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    const FileDescriptor fd(opened);
    // The status is taken from the open descriptor, so it describes the very file that is read
    // even if the path is replaced meanwhile.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw OsError::from_errno(errno, path.string());
    }
    if (!S_ISREG(status.st_mode)) {
        throw OsError::from_errno(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, path.string());
    }
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit) {
        return std::nullopt;
    }

    // One byte past the limit is enough to tell that the file is too large.
    const std::size_t most = limit + 1;
    std::string content;
    content.reserve(std::min(static_cast<std::size_t>(status.st_size), limit));
    // With a limit of 10, a 10-byte file leaves room for one more byte, and the read that returns
    // 0 proves the end; an 11th byte ends the loop instead.
    while (content.size() < most) {
        const std::size_t wanted = std::min(CHUNK, most - content.size());
        const std::size_t before = content.size();
        content.resize(before + wanted);
        const ssize_t count = ::read(fd.get(), content.data() + before, wanted);
        if (count < 0) {
            if (errno == EINTR) {
                // Drops the space added for the interrupted read, which would otherwise count as
                // content.
                content.resize(before);
                continue;
            }
            throw OsError::from_errno(errno, path.string());
        }
        content.resize(before + static_cast<std::size_t>(count));
        if (count == 0) {
            return content;
        }
    }
    return std::nullopt;
}

} // namespace tsvo
