#pragma once

#include <cerrno>
#include <filesystem>
#include <utility>

#include <unistd.h>

#include "core/errors.hpp"

namespace tsvo {

// An open file descriptor, closed however the work on it ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and reports what close() reports (OsError naming the
    // path): network file systems may only tell about a failed write here.
    void close(const std::filesystem::path& path)
    {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) {
            throw OsError::from_errno(errno, path.string());
        }
    }

private:
    int fd_;
};

} // namespace tsvo
