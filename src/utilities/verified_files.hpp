#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tsvo {

// Media files are read and written in blocks of this size.
inline constexpr std::size_t VERIFIED_BLOCK_SIZE = 4 * 1024 * 1024;

// The SHA-256 of a file's content and the number of bytes it covers.
struct FileDigest {
    std::string sha256;   // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;
};

// How a copy or a digest reports to and listens to its caller, and what a
// copy checks.
struct CopyOptions {
    // Called after every block with the bytes copied (or read back) so far
    // and the size the source had when it was opened.
    std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)> progress;
    // Asked before every block; true stops the work there with
    // OperationCancelled("Copy cancelled by operator.") and nothing left at
    // the target.
    std::function<bool()> cancel;
    // A verified copy: every block is read back from the device as soon as
    // it is written there (with O_DIRECT where the file system allows,
    // otherwise synced and dropped from the page cache first), overlapping
    // the writing of the next ones, and the copy is published
    // only when what storage holds has the source's size and SHA-256 and
    // the source still has that size; otherwise OsError EIO
    // "Destination verification failed; source was preserved." naming the
    // target, and nothing is published.
    bool read_back = false;
    // Whether the target's folder is synced once the copy is published, so
    // that its new name survives a power cut. A run that places many files
    // into a few folders may leave it to sync_folder() once per folder
    // before it records itself done: the content is synced either way, and
    // a name lost to a power cut before that leaves the source in place.
    bool sync_folder = true;
};

// Reads the file (following a final link) to its end, block_size bytes at
// a time, and digests it. Inline, the reading uses a buffer each thread
// keeps for the next call; `overlapped`, a file of two blocks or more is
// read on a second thread while this one digests, which is faster for one
// large file on a machine with a core to spare. Reading leaves the file's
// access time alone where the process may ask for that (its owner, or
// root), here and in every function below. Throws OsError naming the path
// when it cannot be opened or read (a folder gives EISDIR),
// std::invalid_argument for a zero block size. Safe to call from several
// threads at once. Of the options, only progress and cancel apply (the
// cancel throws OperationCancelled("Copy cancelled by operator.")).
FileDigest digest_file(const std::filesystem::path& path, std::size_t block_size = VERIFIED_BLOCK_SIZE,
                       bool overlapped = false, const CopyOptions& options = {});

// digest_file(path, block_size).sha256.
std::string sha256_file(const std::filesystem::path& path, std::size_t block_size = VERIFIED_BLOCK_SIZE);

// Makes the entries of `folder` (a new or removed name) durable. Throws
// OsError naming the folder; a file system that cannot sync a folder
// (EINVAL) is taken at its word.
void sync_folder(const std::filesystem::path& folder);

// Copies `source` (a regular file; a final link is followed) to the new
// file `target` and returns the SHA-256 of the bytes read from the source
// while copying. Missing parent folders of the target are created.
//
// Nothing is ever replaced: an existing target (file, folder or dangling
// link), or one that appears while the copy runs, gives OsError EEXIST
// naming the target. Any other source than a regular file (a FIFO, a
// device, a folder) gives UnsafeFileOperationError before anything is
// written. The content goes into a hidden temporary of the target's folder
// (COPY_TEMPORARY_PREFIX and 32 hexadecimal digits), gets the source's
// permission bits (setuid, setgid and sticky included), access and
// modification times to the nanosecond and extended attributes, is synced,
// and is then published under the target's name in one no-replace rename;
// the folder is synced after that. Where the file system has no
// no-replace rename the temporary is hard-linked to the target's name, and
// where it has neither the content is copied again straight into a target
// created exclusively. Files of two blocks or more are read, digested and
// (with read_back) read back on threads of their own, a few blocks apart.
// On any failure or cancel the temporary, and a target this call created,
// are removed; a process killed mid-copy leaves at most a hidden temporary
// behind.
std::string copy_file_exclusive(const std::filesystem::path& source, const std::filesystem::path& target,
                                const CopyOptions& options = {});

// Reads `target` back from its storage, not from memory (it is synced and
// its cached pages are dropped first), and checks that it holds exactly
// `size` bytes whose SHA-256 is `sha256` (either case). On a mismatch
// throws OsError EIO "Destination verification failed; source was
// preserved." naming the target; on a mismatch, a read failure or a
// cancel (options as for a copy) the target is removed first, as long as
// it is still the file that was read.
void verify_from_storage(const std::filesystem::path& target, std::uint64_t size, std::string_view sha256,
                         const CopyOptions& options = {});

// Moves the regular file `source` to the new name `target` without ever
// replacing anything and returns its SHA-256 (lower case).
//
// The target gets a hard link to the source; where the file systems differ
// or refuse links, a copy_file_exclusive() instead. The target is then read
// back from storage and must match the source's size and `expected_sha256`
// (either case; when empty, the digest of the source taken before the
// move). Only then, with the target's folder synced, is the source
// removed, and its folder synced.
//
// Refusals: UnsafeFileOperationError "Only regular project files can be
// renamed safely." for a source that is a link or not a regular file, "A
// file already exists at the destination: NAME" when anything is at the
// target (a dangling link too); OsError EIO "Destination verification
// failed; source was preserved." on a mismatch; OsError ENOENT for a
// missing source; std::invalid_argument when expected_sha256 is given but
// not 64 hexadecimal digits. The source is never removed on a failure;
// the target this call created is removed whenever the source still
// exists.
std::string move_file_no_replace(const std::filesystem::path& source, const std::filesystem::path& target,
                                 const std::string& expected_sha256 = {});

} // namespace tsvo
