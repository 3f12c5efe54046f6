/*
 * Copies one candidate's bytes into a PartialFile and compares the result on storage with what was
 * read. The offset decides the route: without one the whole file is copied, with one a range is
 * read by position from an image or device. Both routes return a digest and a size for the common
 * verification at the end. check_restorable has to pass first, because copy_candidate uses the
 * offset and length without testing them again.
 */
#include "services/recovery/restore_copy.hpp"

#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/recovery/positional_source.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/sha256.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

constexpr const char* NOT_A_REGULAR_FILE = "The recovery source is not a regular file.";
constexpr const char* NOT_A_FILE_OR_DEVICE = "The recovery source is neither a regular file nor a device.";
constexpr const char* NO_BYTE_RANGE = "The carved item has no recoverable byte range.";
constexpr const char* SOURCE_ENDED = "Source ended before the carved range was complete.";
constexpr const char* VERIFICATION_MISMATCH = "Recovered file failed size/checksum verification.";
// What verify_from_storage says of a mismatch (as opposed to a failed read).
constexpr std::string_view STORAGE_MISMATCH = "Destination verification failed; source was preserved.";

fs::path source_of(const RecoveryCandidate& candidate)
{
    return fs::path(native_bytes(candidate.source_path));
}

// The whole source file into the partial file; returns its digest and the
// bytes copied.
CopiedFile copy_whole(const fs::path& source, PartialFile& partial, ByteMeter& meter)
{
    CopyOptions options = meter.options_for_one_file();
    std::uint64_t copied = 0;
    // The capture copies the meter's callback before the assignment replaces it, so the wrapper
    // calls the old one and not itself. The last `done` reported becomes the size; with no report
    // it stays 0.
    options.progress = [counted = options.progress, &copied](std::uint64_t done, std::uint64_t total) {
        copied = done;
        if (counted) {
            counted(done, total);
        }
    };
    // The partial name is synced with the published one.
    options.sync_folder = false;
    std::string sha256;
    try {
        sha256 = copy_file_exclusive(source, partial.path(), options);
    } catch (const OsError& error) {
        // Named for the target: the hidden name is a detail.
        if (error.path() == partial.path().string()) {
            // The error number is kept and only the path changes. Errors on other paths, such as
            // the source, pass on unchanged below.
            throw OsError::from_errno(error.error_number(), partial.target().string());
        }
        throw;
    }
    // Takes the place of create() in copy_range: here the copy call has already made the file.
    partial.adopt();
    return {sha256, static_cast<std::int64_t>(copied)};
}

// `length` bytes from `offset` of an image or device into the partial file.
CopiedFile copy_range(const fs::path& source, std::uint64_t offset, std::uint64_t length, PartialFile& partial,
                      ByteMeter& meter)
{
    FileSource input(source);
    partial.create();
    // A small item gets a buffer of its own length, not a full block.
    std::vector<std::byte> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, VERIFIED_BLOCK_SIZE)));
    Sha256 digest;
    std::uint64_t done = 0;
    while (done < length) {
        // With 4 MiB blocks, a 10 MiB item is read as 4, 4 and 2 MiB, never past its range.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        const std::size_t got = input.read_at(offset + done, std::span(buffer.data(), wanted));
        // A short read counts as the end of the source. It throws before the block is digested,
        // written or metered.
        if (got < wanted) {
            throw FileVexoError(SOURCE_ENDED);
        }
        digest.update(buffer.data(), got);
        partial.write(buffer.data(), got);
        done += got;
        meter.add(got);
    }
    // Must come before the caller's verification, which reads the file back by its path.
    partial.sync_and_close();
    return {digest.finish(), static_cast<std::int64_t>(done)};
}

} // namespace

void check_restorable(const RecoveryCandidate& candidate)
{
    const fs::path source = source_of(candidate);
    if (!candidate.offset) {
        // The link itself is examined, so a symbolic link is refused even if it leads to a regular
        // file. An empty or missing path gets the same message.
        const auto status = source.empty() ? std::nullopt : lstat_path(source);
        if (!status || !S_ISREG(status->st_mode)) {
            throw FileVexoError(NOT_A_REGULAR_FILE);
        }
        return;
    }
    // The length is tested for presence before it is read. Refusing negatives here matters because
    // copy_candidate casts to unsigned, where -1 would become 18446744073709551615.
    if (*candidate.offset < 0 || !candidate.length || *candidate.length <= 0) {
        throw FileVexoError(NO_BYTE_RANGE);
    }
    // Followed: a device is often reached through a link (/dev/disk/by-id).
    struct stat status {};
    // For an empty path stat is not called and errno means nothing, so ENOENT is given instead.
    if (source.empty() || ::stat(source.c_str(), &status) != 0) {
        throw OsError::from_errno(source.empty() ? ENOENT : errno, source.string());
    }
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode) && !S_ISCHR(status.st_mode)) {
        throw FileVexoError(NOT_A_FILE_OR_DEVICE);
    }
}

CopiedFile copy_candidate(const RecoveryCandidate& candidate, PartialFile& partial, ByteMeter& meter)
{
    const fs::path source = source_of(candidate);
    const CopiedFile copied = candidate.offset
                                  ? copy_range(source, static_cast<std::uint64_t>(*candidate.offset),
                                               static_cast<std::uint64_t>(*candidate.length), partial, meter)
                                  : copy_whole(source, partial, meter);
    try {
        verify_from_storage(partial.path(), static_cast<std::uint64_t>(copied.size), copied.sha256);
    } catch (const OsError& error) {
        // A mismatch arrives as an OsError with EIO, which a failing disk can raise too; only the
        // text tells them apart. STORAGE_MISMATCH must stay equal to the text thrown there, or
        // mismatches would pass through as plain OsErrors.
        if (error.error_number() == EIO && std::string_view(error.what()) == STORAGE_MISMATCH) {
            throw FileVexoError(VERIFICATION_MISMATCH);
        }
        throw;
    }
    return copied;
}

} // namespace tsvo::recovery
