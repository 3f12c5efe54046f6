/*
 * Scans a disk image or device for known file formats and turns what is found into recovery
 * candidates. carve_media settles the size first, then opens the source, lets carve() do the
 * search and maps each item through carved_candidate. Because the size comes before the opening, a
 * source without one fails with its own message and is not opened here. The scan context supplies
 * the mode, the drive label and the callbacks.
 */
#include "services/recovery/carved_candidates.hpp"

#include <cerrno>

#include "core/errors.hpp"
#include "services/recovery/candidate_values.hpp"
#include "services/recovery/recovery_run.hpp"
#include "services/storage_device_service.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

#ifdef __APPLE__
// The messages differ by platform because the remedy does: a privacy permission on macOS, device
// group membership elsewhere.
constexpr const char* NO_SIZE_MESSAGE =
    "The selected media did not report a readable byte size. Choose a disk image or a macOS raw device exposed "
    "by diskutil.";
constexpr const char* ACCESS_DENIED_MESSAGE =
    "macOS denied read-only access to this physical disk. Grant Full Disk Access to Tessivar Production Vexo, "
    "reopen the app, and retry.";
#else
constexpr const char* NO_SIZE_MESSAGE =
    "The selected media did not report a readable byte size. Choose a disk image or a raw disk device.";
constexpr const char* ACCESS_DENIED_MESSAGE =
    "The system denied read-only access to this disk. Run the scan as a user allowed to read the device (for "
    "example a member of the disk group) and retry.";
#endif

// Uses the caller's opener when there is one, otherwise FileSource. Only a refusal for lack of
// rights (EACCES or EPERM) becomes the operator's message; other system errors pass through
// unchanged, so a missing file is not reported as a permission problem.
std::unique_ptr<PositionalSource> open_read_only(const fs::path& source, const SourceOpener& open)
{
    try {
        return open ? open(source) : std::make_unique<FileSource>(source);
    } catch (const OsError& error) {
        if (error.error_number() == EACCES || error.error_number() == EPERM) {
            throw UnsafeFileOperationError(ACCESS_DENIED_MESSAGE);
        }
        throw;
    }
}

} // namespace

RecoveryCandidate carved_candidate(const CarvedItem& item, const QString& source_text, const ScanContext& context)
{
    const QString extension = QString::fromStdString(item.extension);
    // The offset is written in hexadecimal, padded to 12 digits: a jpg at 1048576 becomes
    // "Recovered_000000100000.jpg". Distinct offsets therefore give distinct names, and larger
    // offsets widen the number instead of being cut.
    const QString name = QStringLiteral("Recovered_%1.%2")
                             .arg(static_cast<qulonglong>(item.offset), 12, 16, QLatin1Char('0'))
                             .arg(extension);
    // Partial applies only to an item cut by header and footer; one measured by its own structure
    // gets the full scores whatever its complete flag says.
    const bool partial = item.by_footer && !item.complete;
    const auto length = static_cast<std::int64_t>(item.length);
    // The scores are fixed per case, not computed from content: a complete footer item gets
    // probability 92 and a measured one 94, while a partial one drops to 55.
    return RecoveryCandidate{
        .mode = context.mode,
        .source_path = source_text,
        .source_drive = context.source_drive,
        .original_name = name,
        .recovered_name = name,
        .original_folder = QStringLiteral("Signature Scan"),
        .hierarchy_relative = QStringLiteral("Recovered/%1/%2").arg(extension.toUpper(), name),
        .size = length,
        .extension = QLatin1Char('.') + extension,
        .file_type = file_type_for_extension(extension),
        .quality = partial ? QStringLiteral("Partial") : QStringLiteral("Excellent"),
        .probability = partial ? 55 : (item.by_footer ? 92 : 94),
        .health_score = partial ? 50 : (item.by_footer ? 95 : 96),
        .integrity_score = partial ? 45 : 100,
        .status = partial ? QStringLiteral("Partial") : QStringLiteral("Carved"),
        .offset = static_cast<std::int64_t>(item.offset),
        .length = length,
    };
}

StrategyOutcome carve_media(const fs::path& source, const struct stat& status, const StorageDeviceService& devices,
                            const ScanContext& context, const CarveLimits& limits, const SourceOpener& open)
{
    // st_size counts only for a regular file. A device starts at 0 and so falls through to the
    // device service, as does an empty regular file.
    std::int64_t total = S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : 0;
    if (total <= 0) {
        total = devices.size_for_path(source);
    }
    if (total <= 0) {
        throw UnsafeFileOperationError(NO_SIZE_MESSAGE);
    }
    const std::unique_ptr<PositionalSource> media = open_read_only(source, open);
    const QString file_name = path_text(source.filename());
    // The lambdas hold context and file_name by reference, so the callbacks must not be used after
    // this function returns.
    const CarveCallbacks callbacks{
        [&] { checkpoint(context.callbacks); },
        [&](std::uint64_t done, std::uint64_t whole) {
            if (context.callbacks.progress) {
                context.callbacks.progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(whole),
                                           file_name);
            }
        },
    };
    const CarveResult carved = carve(*media, static_cast<std::uint64_t>(total), callbacks, limits);
    StrategyOutcome outcome;
    outcome.candidates.reserve(carved.items.size());
    const QString source_text = path_text(source);
    for (const CarvedItem& item : carved.items) {
        outcome.candidates.push_back(carved_candidate(item, source_text, context));
    }
    // If a 10 GiB source hits the item limit after 3 GiB were read, scanned_bytes is 3 GiB; a scan
    // that ran through reports the whole 10 GiB.
    outcome.item_limit_reached = carved.item_limit_reached;
    // A scan stopped at the limit read only part of the source.
    outcome.scanned_bytes = carved.item_limit_reached ? static_cast<std::int64_t>(carved.bytes_read) : total;
    return outcome;
}

} // namespace tsvo::recovery
