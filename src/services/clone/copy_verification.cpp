/*
 * Turns the names of verification methods into an ordered plan and runs that plan on one source
 * and its copy. verification_plan() gives a sorted list without repeats, and verify_copy() walks
 * it until a mismatch ends it through fail(). The methods differ in cost: size and timestamp need
 * only the file status, checksum reads the copy, and binary reads both files. A failed system call
 * surfaces with its own errno, whereas a mismatch is EIO.
 */
#include "services/clone/copy_verification.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "utilities/file_descriptor.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

[[noreturn]] void fail(const char* message, const fs::path& copy)
{
    throw OsError(EIO, message, copy.string());
}

// Uses stat(), which follows symbolic links, so the status is that of the file a link leads to.
struct stat status_of(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw OsError::from_errno(errno, path.string());
    }
    return status;
}

int open_reading(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    return fd;
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t read_full(int fd, char* buffer, std::size_t size, const fs::path& path)
{
    // read() may return less than asked before the end of the file, so it is repeated until the
    // block is full. same_bytes() depends on this to keep both files at the same offset.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OsError::from_errno(errno, path.string());
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool same_bytes(const fs::path& source, const fs::path& copy)
{
    const FileDescriptor a(open_reading(source));
    const FileDescriptor b(open_reading(copy));
    constexpr std::size_t block = 1024 * 1024;
    const auto left = std::make_unique<char[]>(block);
    const auto right = std::make_unique<char[]>(block);
    for (;;) {
        const std::size_t got_left = read_full(a.get(), left.get(), block, source);
        const std::size_t got_right = read_full(b.get(), right.get(), block, copy);
        // Lengths are compared first, so memcmp() looks only at bytes that both reads filled.
        if (got_left != got_right || std::memcmp(left.get(), right.get(), got_left) != 0) {
            return false;
        }
        // A short block is the end of both files. Files of exactly 1 MiB take a second round, in
        // which both sides read 0 bytes and compare equal.
        if (got_left < block) {
            return true;
        }
    }
}

} // namespace

std::vector<VerificationMethod> verification_plan(const QStringList& methods)
{
    std::vector<VerificationMethod> chosen;
    for (const QString& method : methods) {
        const QString key = casefold(method.trimmed());
        if (key == QLatin1String("size")) {
            chosen.push_back(VerificationMethod::Size);
        } else if (key == QLatin1String("checksum") || key == QLatin1String("hash")) {
            chosen.push_back(VerificationMethod::Checksum);
        } else if (key == QLatin1String("timestamp")) {
            chosen.push_back(VerificationMethod::Timestamp);
        } else if (key == QLatin1String("binary")) {
            chosen.push_back(VerificationMethod::Binary);
        }
    }
    // The enum's order is the running order, and sorting puts repeats side by side for unique():
    // "Binary", " hash " and "checksum" become Checksum, Binary. With no known name the plan is
    // empty and verify_copy() checks nothing.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

void verify_copy(const fs::path& source, const fs::path& copy, const std::string& copy_sha256,
                 const std::vector<VerificationMethod>& plan)
{
    for (const VerificationMethod method : plan) {
        switch (method) {
        case VerificationMethod::Size:
            if (status_of(source).st_size != status_of(copy).st_size) {
                fail("Clone size verification failed.", copy);
            }
            break;
        case VerificationMethod::Checksum:
            if (sha256_file(copy) != copy_sha256) {
                fail("Clone hash verification failed.", copy);
            }
            break;
        case VerificationMethod::Timestamp:
            // Whole seconds only: 10.2 s and 10.9 s count as equal, 10.9 s and 11.0 s do not.
            if (status_of(source).st_mtim.tv_sec != status_of(copy).st_mtim.tv_sec) {
                fail("Clone timestamp verification failed.", copy);
            }
            break;
        case VerificationMethod::Binary:
            if (!same_bytes(source, copy)) {
                fail("Clone binary comparison failed.", copy);
            }
            break;
        }
    }
}

} // namespace tsvo::clone
