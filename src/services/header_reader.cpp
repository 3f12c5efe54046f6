/*
 * Holds one descriptor from construction to destruction and serves positioned reads from it, with
 * every failure ending in empty or shortened bytes.
 */
#include "services/header_reader.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsvo {

HeaderReader::HeaderReader(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    // The type is checked on the open descriptor, so a path replaced after the open cannot change
    // the answer.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

HeaderReader::~HeaderReader()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string HeaderReader::read(std::uint64_t offset, std::size_t size) const
{
    std::string bytes;
    if (fd_ < 0) {
        return bytes;
    }
    bytes.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
        // pread may deliver less than asked, so the loop continues behind the bytes already
        // filled.
        const ssize_t got = ::pread(fd_, bytes.data() + filled, size - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Cuts off the unfilled zero bytes.
    bytes.resize(filled);
    return bytes;
}

} // namespace tsvo
