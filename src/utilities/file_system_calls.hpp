#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include <sys/types.h>

namespace tsvo {

// The system calls through which the verified file primitives change or
// read media, so that tests can make one of them fail at a chosen moment
// (a disk that fills up after N bytes, a card that stops answering, a
// volume that refuses hard links) without needing the real condition.
// Each call has the signature and errno convention of the system call it
// stands for; publish throws OsError like publish_no_replace().
struct FileSystemCalls {
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    // linkat(AT_FDCWD, from, AT_FDCWD, to, 0): a final symbolic link is not followed.
    std::function<int(const char* from, const char* to)> link;
    std::function<int(const char* path)> unlink;
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> publish;
};

// The real system calls.
FileSystemCalls real_file_system_calls();

// The calls in effect: the real ones unless a test replaced them.
const FileSystemCalls& file_system_calls();

// For tests only: while alive, the given calls replace those in effect for
// the whole process (every thread); the previous ones come back afterwards.
// A call left empty keeps the one in effect. Install it while no copy,
// move or hash is running.
class ScopedFileSystemCalls {
public:
    explicit ScopedFileSystemCalls(const FileSystemCalls& replacement);
    ~ScopedFileSystemCalls();
    ScopedFileSystemCalls(const ScopedFileSystemCalls&) = delete;
    ScopedFileSystemCalls& operator=(const ScopedFileSystemCalls&) = delete;

private:
    FileSystemCalls previous_;
};

} // namespace tsvo
