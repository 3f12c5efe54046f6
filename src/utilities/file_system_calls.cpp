/*
 * Keeps one process-wide table of replaceable system calls, filled with the real ones on first
 * use. Callers read it through a const reference, while a scoped object overwrites entries in
 * place and puts a saved copy of the whole table back when destroyed.
 */
#include "utilities/file_system_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "utilities/filesystem.hpp"

namespace tsvo {

namespace {

FileSystemCalls& calls_in_effect()
{
    static FileSystemCalls calls = real_file_system_calls();
    return calls;
}

} // namespace

FileSystemCalls real_file_system_calls()
{
    return FileSystemCalls{
        [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
        [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](const char* from, const char* to) { return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0); },
        [](const char* path) { return ::unlink(path); },
        [](const std::filesystem::path& from, const std::filesystem::path& to) { publish_no_replace(from, to); },
    };
}

const FileSystemCalls& file_system_calls()
{
    return calls_in_effect();
}

// The table is copied before any entry changes. Nested scopes must therefore end in reverse order
// of creation, or an older copy would undo a replacement still meant to hold.
ScopedFileSystemCalls::ScopedFileSystemCalls(const FileSystemCalls& replacement) : previous_(calls_in_effect())
{
    FileSystemCalls& calls = calls_in_effect();
    const auto replace = [](auto& current, const auto& given) {
        if (given) {
            current = given;
        }
    };
    replace(calls.read, replacement.read);
    replace(calls.write, replacement.write);
    replace(calls.fsync, replacement.fsync);
    replace(calls.link, replacement.link);
    replace(calls.unlink, replacement.unlink);
    replace(calls.publish, replacement.publish);
}

ScopedFileSystemCalls::~ScopedFileSystemCalls()
{
    calls_in_effect() = previous_;
}

} // namespace tsvo
