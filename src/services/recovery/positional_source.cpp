#include "services/recovery/positional_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "utilities/file_descriptor.hpp"

#ifndef O_NOATIME
#define O_NOATIME 0
#endif

namespace tsvo {

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::byte> into)
{
    if (offset >= bytes_.size()) {
        return 0;
    }
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
    std::memcpy(into.data(), bytes_.data() + offset, count);
    bytes_served_ += count;
    return count;
}

namespace {

// Read-only, leaving the access time alone where the system allows it.
int open_read_only(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        // O_NOATIME is refused on files the caller does not own.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    return fd;
}

} // namespace

FileSource::FileSource(const std::filesystem::path& path) : path_(path), fd_(open_read_only(path))
{
    struct stat info {};
    if (::fstat(fd_.get(), &info) == 0 && info.st_size > 0) {
        size_ = static_cast<std::uint64_t>(info.st_size);
    }
    // Sources are read front to back: a larger read-ahead window. Only a
    // hint; a system that ignores it reads the same bytes.
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void FileSource::prefetch(std::uint64_t offset, std::uint64_t length)
{
    ::posix_fadvise(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

std::size_t FileSource::read_at(std::uint64_t offset, std::span<std::byte> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(fd_.get(), into.data() + done, into.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OsError::from_errno(errno, path_.string());
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace tsvo
