#include "utilities/verified_files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include "core/errors.hpp"
#include "utilities/file_descriptor.hpp"
#include "utilities/file_metadata.hpp"
#include "utilities/block_pipeline.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/sha256.hpp"

namespace tsvo {

namespace {

namespace fs = std::filesystem;

constexpr const char* VERIFICATION_FAILED = "Destination verification failed; source was preserved.";

[[noreturn]] void throw_errno(const fs::path& path)
{
    throw OsError::from_errno(errno, path.string());
}


// A file this call created, removed again unless the work on it succeeds.
class CreatedFile {
public:
    explicit CreatedFile(fs::path path) : path_(std::move(path)) {}
    ~CreatedFile() { remove(); }
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;

    void keep() { path_.clear(); }
    void remove()
    {
        if (!path_.empty()) {
            file_system_calls().unlink(path_.c_str());
            path_.clear();
        }
    }

private:
    fs::path path_;
};

// Removes `path` when it is still the file `identity` describes: a file
// someone put there in the meantime is never touched. Best effort, for
// failure paths.
void remove_if_same(const fs::path& path, const struct stat& identity)
{
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == identity.st_dev && now.st_ino == identity.st_ino) {
        file_system_calls().unlink(path.c_str());
    }
}

// Opens for reading without touching the access time, which a verified
// copy carries over and reading back must not change. Only the file's
// owner (or root) may ask for that; anyone else reads it the usual way.
int open_for_reading(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME | flags);
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
}

std::string random_hex(std::size_t bytes)
{
    unsigned char random[32];
    std::size_t filled = 0;
    while (filled < bytes) {
        const ssize_t got = ::getrandom(random + filled, bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (RAND_bytes(random, static_cast<int>(bytes)) != 1) {
                throw std::runtime_error("No random source for a temporary name");
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(bytes * 2, '0');
    for (std::size_t i = 0; i < bytes; ++i) {
        text[2 * i] = hex[random[i] >> 4];
        text[2 * i + 1] = hex[random[i] & 0x0F];
    }
    return text;
}

// A new hidden temporary in `folder` (the current folder when empty),
// readable only by its owner until it gets the source's permissions.
std::pair<fs::path, int> create_temporary(const fs::path& folder, const fs::path& target)
{
    for (int attempt = 0;; ++attempt) {
        const fs::path path = folder / (std::string(COPY_TEMPORARY_PREFIX) + random_hex(16));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return {path, fd};
        }
        if (errno != EEXIST || attempt == 8) {
            // Named for the target: the temporary is an internal detail.
            throw_errno(target);
        }
    }
}


// Creates the missing folders of the path, outermost first, and makes each
// new name durable in its parent: a file published into a new folder must
// not vanish with that folder after a power cut.
void create_folders(const fs::path& folder)
{
    if (folder.empty() || exists_no_follow(folder)) {
        return;
    }
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        create_folders(parent);
    }
    if (::mkdir(folder.c_str(), 0777) != 0) {
        if (errno != EEXIST) {
            throw_errno(folder);
        }
        return;   // made meanwhile by someone else
    }
    sync_folder(parent);
}

// Gives the written file the source's metadata, makes it durable and
// closes it; returns its identity.
struct stat finish_file(int input, const struct stat& source_status, FileDescriptor& output, const fs::path& source,
                        const fs::path& target)
{
    copy_file_metadata(input, source_status, output.get(), source, target);
    if (file_system_calls().fsync(output.get()) != 0) {
        throw_errno(target);
    }
    struct stat identity {};
    if (::fstat(output.get(), &identity) != 0) {
        throw_errno(target);
    }
    output.close(target);
    return identity;
}

// Blocks of at least this many bytes in all are worth the threads.
bool worth_overlapping(std::uint64_t size)
{
    return size >= 2 * VERIFIED_BLOCK_SIZE;
}

struct Written {
    std::string sha256;
    struct stat identity;
};

// Copies the source from its start into `output` (just created as
// `written`), reading every block back from storage when asked and
// checking it, then finishes the file.
Written copy_into(int input, const struct stat& source_status, FileDescriptor& output, const fs::path& written,
                  const fs::path& source, const fs::path& target, const CopyOptions& options)
{
    const auto total = static_cast<std::uint64_t>(source_status.st_size);
    std::optional<FileDescriptor> stored;
    if (options.read_back) {
        // The written file's own second descriptor: checked to be the file
        // just created, not whatever has its name now. Direct where the
        // file system allows, so reads come from the device.
        int fd = open_for_reading(written, O_NOFOLLOW | O_DIRECT);
        if (fd < 0 && errno == EINVAL) {
            fd = open_for_reading(written, O_NOFOLLOW);
        }
        stored.emplace(fd);
        struct stat opened {};
        struct stat created {};
        if (!stored->valid() || ::fstat(stored->get(), &opened) != 0 || ::fstat(output.get(), &created) != 0) {
            throw_errno(target);
        }
        if (opened.st_dev != created.st_dev || opened.st_ino != created.st_ino) {
            throw OsError(EIO, VERIFICATION_FAILED, target.string());
        }
    }
    const BlockFiles files{input, source, output.get(), stored ? stored->get() : -1, target};
    const BlockResults copied = run_blocks(files, VERIFIED_BLOCK_SIZE, total, options, worth_overlapping(total));
    if (options.read_back) {
        // The source must still be as long as what was copied: a file
        // written to meanwhile gave a copy of no moment of it.
        struct stat now {};
        if (::fstat(input, &now) != 0) {
            throw_errno(source);
        }
        struct stat written_now {};
        if (::fstat(output.get(), &written_now) != 0) {
            throw_errno(target);
        }
        if (copied.stored_size != copied.size || copied.stored_sha256 != copied.sha256
            || static_cast<std::uint64_t>(now.st_size) != copied.size
            || static_cast<std::uint64_t>(written_now.st_size) != copied.size) {
            throw OsError(EIO, VERIFICATION_FAILED, target.string());
        }
    }
    return {copied.sha256, finish_file(input, source_status, output, source, target)};
}

// Hard links are refused by the file system rather than failing.
bool links_refused(int error)
{
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP
           || error == ENOSYS;
}

enum class Publication { published, no_exclusive_name };

// Puts the finished temporary under the target's name without replacing
// anything.
Publication publish_temporary(const fs::path& temporary, const fs::path& target)
{
    const FileSystemCalls& calls = file_system_calls();
    try {
        calls.publish(temporary, target);
        return Publication::published;
    } catch (const OsError& error) {
        if (error.error_number() == EEXIST) {
            throw OsError::from_errno(EEXIST, target.string());
        }
        if (error.error_number() != EINVAL) {
            throw;
        }
    }
    // No no-replace rename on this file system (NFS, some FUSE volumes). A
    // hard link to a new name is just as exclusive and just as atomic.
    if (calls.link(temporary.c_str(), target.c_str()) == 0) {
        // Only the temporary's name goes; should that fail, a hidden
        // second name of the published file is left, nothing more.
        calls.unlink(temporary.c_str());
        return Publication::published;
    }
    const int error = errno;
    if (error == EEXIST) {
        throw OsError::from_errno(EEXIST, target.string());
    }
    if (links_refused(error)) {
        return Publication::no_exclusive_name;
    }
    throw OsError::from_errno(error, target.string());
}

std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

UnsafeFileOperationError destination_taken(const fs::path& target)
{
    return UnsafeFileOperationError("A file already exists at the destination: " + target.filename().string());
}

} // namespace

void sync_folder(const fs::path& folder)
{
    const fs::path path = folder.empty() ? fs::path(".") : folder;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        throw_errno(path);
    }
    // Some file systems cannot sync a folder and say so with EINVAL.
    if (file_system_calls().fsync(fd.get()) != 0 && errno != EINVAL) {
        throw_errno(path);
    }
}

FileDigest digest_file(const fs::path& path, std::size_t block_size, bool overlapped, const CopyOptions& options)
{
    if (block_size == 0) {
        throw std::invalid_argument("digest_file: the block size must be positive");
    }
    const FileDescriptor fd(open_for_reading(path, 0));
    if (!fd.valid()) {
        throw_errno(path);
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t size = 0;
    if (overlapped || options.progress) {
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0) {
            throw_errno(path);
        }
        size = static_cast<std::uint64_t>(status.st_size);
        overlapped = overlapped && size >= 2 * block_size;
    }
    const BlockResults digested = run_blocks({fd.get(), path}, block_size, size, options, overlapped);
    return {digested.sha256, digested.size};
}

std::string sha256_file(const fs::path& path, std::size_t block_size)
{
    return digest_file(path, block_size).sha256;
}

std::string copy_file_exclusive(const fs::path& source, const fs::path& target, const CopyOptions& options)
{
    // Refusals come before anything is written, the target's folders included.
    if (lstat_path(target)) {
        throw OsError::from_errno(EEXIST, target.string());
    }
    // Non-blocking so that a FIFO without a writer cannot hang the open.
    FileDescriptor input(open_for_reading(source, O_NONBLOCK));
    if (!input.valid()) {
        throw_errno(source);
    }
    struct stat source_status {};
    if (::fstat(input.get(), &source_status) != 0) {
        throw_errno(source);
    }
    if (!S_ISREG(source_status.st_mode)) {
        throw UnsafeFileOperationError("Only regular files can be copied safely: " + source.filename().string());
    }
    const int flags = ::fcntl(input.get(), F_GETFL);
    if (flags < 0 || ::fcntl(input.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw_errno(source);
    }
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const fs::path folder = target.parent_path();
    create_folders(folder);
    const auto [temporary_path, temporary_fd] = create_temporary(folder, target);
    CreatedFile temporary(temporary_path);
    FileDescriptor output(temporary_fd);
    Written written = copy_into(input.get(), source_status, output, temporary_path, source, target, options);

    if (publish_temporary(temporary_path, target) == Publication::published) {
        temporary.keep();
    } else {
        // Neither a no-replace rename nor a link: the content is copied
        // again straight under the target's name, created exclusively so
        // it can only be ours. A copy killed now leaves a partial target,
        // which no volume with either call ever sees.
        temporary.remove();
        if (::lseek(input.get(), 0, SEEK_SET) != 0) {
            throw_errno(source);
        }
        FileDescriptor direct(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!direct.valid()) {
            throw_errno(target);
        }
        struct stat created {};
        if (::fstat(direct.get(), &created) != 0) {
            const int error = errno;
            file_system_calls().unlink(target.c_str());
            throw OsError::from_errno(error, target.string());
        }
        try {
            written = copy_into(input.get(), source_status, direct, target, source, target, options);
        } catch (...) {
            // Only while the name is still the file made here: a file
            // renamed over it meanwhile is someone else's.
            remove_if_same(target, created);
            throw;
        }
    }

    if (options.sync_folder) {
        try {
            sync_folder(folder);
        } catch (...) {
            remove_if_same(target, written.identity);
            throw;
        }
    }
    return written.sha256;
}

namespace {

// Reads the target back from its device and compares it; throws on a
// mismatch or a failure and leaves the target alone. Returns the identity
// of the file that was read.
struct stat check_stored(const fs::path& target, std::uint64_t size, std::string_view sha256,
                         const CopyOptions& options, std::optional<struct stat>& opened)
{
    // Non-blocking, so that a FIFO put there meanwhile cannot hang the open.
    const FileDescriptor fd(open_for_reading(target, O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        throw_errno(target);
    }
    struct stat identity {};
    if (::fstat(fd.get(), &identity) != 0) {
        throw_errno(target);
    }
    opened = identity;
    if (!S_ISREG(identity.st_mode)) {
        throw OsError(EIO, VERIFICATION_FAILED, target.string());
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw_errno(target);
    }
    // Written out and dropped from memory, so what is digested comes
    // from the device.
    if (file_system_calls().fsync(fd.get()) != 0) {
        throw_errno(target);
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const BlockResults stored = run_blocks({fd.get(), target}, VERIFIED_BLOCK_SIZE, size, options,
                                           worth_overlapping(static_cast<std::uint64_t>(identity.st_size)));
    if (stored.size != size || stored.sha256 != lower_case(sha256)) {
        throw OsError(EIO, VERIFICATION_FAILED, target.string());
    }
    return identity;
}

} // namespace

void verify_from_storage(const fs::path& target, std::uint64_t size, std::string_view sha256,
                         const CopyOptions& options)
{
    std::optional<struct stat> opened;
    try {
        check_stored(target, size, sha256, options, opened);
    } catch (...) {
        if (opened) {
            remove_if_same(target, *opened);
        }
        throw;
    }
}

std::string move_file_no_replace(const fs::path& source, const fs::path& target, const std::string& expected_sha256)
{
    const auto source_status = lstat_path(source);
    if (!source_status) {
        throw OsError::from_errno(ENOENT, source.string());
    }
    if (!S_ISREG(source_status->st_mode)) {
        throw UnsafeFileOperationError("Only regular project files can be renamed safely.");
    }
    if (lstat_path(target)) {
        throw destination_taken(target);
    }
    if (!expected_sha256.empty() && !is_sha256_hex(expected_sha256)) {
        throw std::invalid_argument("move_file_no_replace: the expected SHA-256 must be 64 hexadecimal digits");
    }
    const std::string expected = expected_sha256.empty() ? sha256_file(source) : lower_case(expected_sha256);

    const FileSystemCalls& calls = file_system_calls();
    if (calls.link(source.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            throw destination_taken(target);
        }
        if (!links_refused(error)) {
            throw OsError::from_errno(error, target.string());
        }
        try {
            copy_file_exclusive(source, target);
        } catch (const OsError& refused) {
            if (refused.error_number() == EEXIST) {
                throw destination_taken(target);
            }
            throw;
        }
    }
    // What this move put at the target: only that is ever removed again.
    const auto created = lstat_path(target);
    try {
        struct stat now {};
        if (::stat(source.c_str(), &now) != 0) {
            throw_errno(source);
        }
        // Only the move decides what goes on a failure: the target stays
        // when the source has vanished meanwhile, as it may be the only copy.
        std::optional<struct stat> opened;
        check_stored(target, static_cast<std::uint64_t>(now.st_size), expected, CopyOptions{}, opened);
        // The new name is durable before the old one goes.
        sync_folder(target.parent_path());
        if (calls.unlink(source.c_str()) != 0) {
            throw_errno(source);
        }
    } catch (...) {
        if (created && exists_no_follow(source)) {
            remove_if_same(target, *created);
        }
        throw;
    }
    sync_folder(source.parent_path());
    return expected;
}

} // namespace tsvo
