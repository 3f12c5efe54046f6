/*
 * Decides whether one indexed asset is missing, changed or unchanged, moving from the cheapest
 * evidence to the dearest. The index path is first checked as text, then its folder is resolved
 * and must lie inside the root. Only then is the file itself examined for type, size and time, and
 * at the end, on request, hashed. The hash step receives the earlier file status, so that both
 * steps judge the same file.
 */
#include "services/health/asset_check.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <QStringList>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "utilities/file_descriptor.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"

namespace fs = std::filesystem;

namespace tsvo::health {

namespace {

std::int64_t modified_ns_of(const struct stat& status)
{
    // Seconds and nanoseconds become one count: 5 s and 20 ns give 5,000,000,020.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

// The file's folder with every link resolved, when it lies inside the root.
std::optional<fs::path> resolved_parent(const fs::path& resolved_root, const fs::path& relative)
{
    // canonical needs an existing path, so a folder that is gone also gives no result, and
    // check_asset then counts the asset as missing.
    std::error_code error;
    const fs::path parent = fs::canonical(resolved_root / relative.parent_path(), error);
    if (error || !path_is_within(resolved_root, parent)) {
        return std::nullopt;
    }
    return parent;
}

std::string stored_digest(const QString& digest)
{
    // Surrounding blanks and letter case must not make equal digests differ; a blank value becomes
    // empty, which check_asset takes as no stored digest.
    return digest.trimmed().toLower().toStdString();
}

// The SHA-256 of the regular file `expected` describes, read through a
// descriptor that never follows a final link nor waits on a FIFO; empty when
// something else stands there now.
std::optional<std::string> digest_regular_file(const fs::path& path, const struct stat& expected,
                                               const CopyOptions& options)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        // With O_NOFOLLOW this error means a link now stands at the path, which is a changed asset
        // and not a read failure.
        if (errno == ELOOP) {
            return std::nullopt;
        }
        throw OsError::from_errno(errno, path.string());
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw OsError::from_errno(errno, path.string());
    }
    // Device and inode tie the descriptor to the file examined before; a file swapped in between
    // the two steps is not hashed.
    if (!S_ISREG(status.st_mode) || status.st_dev != expected.st_dev || status.st_ino != expected.st_ino) {
        return std::nullopt;
    }
    // Read through this very descriptor: its /proc name reopens the same file.
    const fs::path through_descriptor = fs::path("/proc/self/fd") / std::to_string(fd.get());
    try {
        return digest_file(through_descriptor, VERIFIED_BLOCK_SIZE, false, options).sha256;
    } catch (const OsError& error) {
        // The error would otherwise name the descriptor's /proc entry and not the asset.
        throw OsError::from_errno(error.error_number(), path.string());
    }
}

} // namespace

bool is_clean_index_path(const QString& relative_path)
{
    if (relative_path.isEmpty() || relative_path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // Empty parts are kept by the split, so "a//b" and "a/" are both refused.
    const QStringList parts = relative_path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..")) {
            return false;
        }
    }
    // Only the first component is compared, so a folder of that name deeper in the project passes.
    return parts.front() != QString::fromUtf8(TSVO_DIRECTORY.data(), qsizetype(TSVO_DIRECTORY.size()));
}

AssetState check_asset(const fs::path& resolved_root, const IndexedAsset& asset, bool hash,
                       const CopyOptions& digest_options)
{
    const fs::path relative(asset.relative_path.toStdString());
    const std::optional<fs::path> parent =
        is_clean_index_path(asset.relative_path) ? resolved_parent(resolved_root, relative) : std::nullopt;
    if (!parent) {
        logging::logger("health").warning(
            QStringLiteral("Health verification did not open an index path outside the project: %1")
                .arg(asset.relative_path));
        return AssetState::Missing;
    }
    // The last component is left unresolved on purpose: lstat then sees a link as a link.
    const fs::path path = *parent / relative.filename();
    std::optional<struct stat> status;
    try {
        status = lstat_path(path);
    } catch (const OsError&) {
        return AssetState::Missing;
    }
    if (!status) {
        return AssetState::Missing;
    }
    if (!S_ISREG(status->st_mode)) {
        return AssetState::Changed;
    }
    // Either difference is enough, and the time must match to the nanosecond.
    bool changed = static_cast<std::int64_t>(status->st_size) != asset.size ||
                   modified_ns_of(*status) != asset.modified_ns;
    const std::string expected = stored_digest(asset.content_sha256);
    // Without a stored digest there is nothing to compare, so size and time alone decide.
    if (hash && !expected.empty()) {
        const std::optional<std::string> actual = digest_regular_file(path, *status, digest_options);
        changed = changed || !actual || *actual != expected;
    }
    return changed ? AssetState::Changed : AssetState::Unchanged;
}

} // namespace tsvo::health
