/*
 * Runs one recovery scan from the request to the stored result. The mode and source are checked, a
 * running scan is inserted, and one strategy is chosen to find candidates; those that pass the
 * filter get their identifiers and are stored as the scan completes. An error or cancellation
 * after the insert is recorded on that same scan and then thrown on to the caller. Project events
 * are written once the results are stored.
 */
#include "services/recovery/recovery_discovery.hpp"

#include <chrono>

#include <sys/stat.h>

#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/project_event_log.hpp"
#include "services/recovery/candidate_values.hpp"
#include "services/recovery/discovery_limits.hpp"
#include "services/recovery/recovery_filter.hpp"
#include "services/recovery/recovery_scan_store.hpp"
#include "services/recovery/smart_search.hpp"
#include "services/recovery/trash_walk.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/project_paths.hpp"
#include "utilities/rounding.hpp"
#include "utilities/time.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// Returns the lower-case name that is stored and compared from then on: " Deep " becomes "deep".
// Text outside the four names throws, and so does an empty mode.
QString folded_mode(const QString& mode)
{
    const QString folded = casefold(mode.trimmed());
    for (const char* known : {"quick", "deep", "smart", "global"}) {
        if (folded == QLatin1String(known)) {
            return folded;
        }
    }
    throw UnsafeFileOperationError("Recovery mode must be Quick, Deep, Smart, or Global.");
}

// The source made absolute with links resolved, and its status.
std::pair<fs::path, struct stat> available_source(const fs::path& source)
{
    const char* unavailable = "The selected recovery source is unavailable.";
    fs::path resolved;
    // A path that cannot be resolved and one that cannot be read by stat give the caller the same
    // message.
    try {
        resolved = resolved_path(expand_user(source));
    } catch (const OsError&) {
        throw UnsafeFileOperationError(unavailable);
    }
    struct stat status {};
    // The resolved path is examined, so the status describes the file, device or folder behind a
    // link and not the link. run_strategy relies on that when it chooses by file type.
    if (::stat(resolved.c_str(), &status) != 0) {
        throw UnsafeFileOperationError(unavailable);
    }
    return {resolved, status};
}

// Smart mode is decided first, whatever kind of source was given, and searches for the project's
// missing assets. In the other modes the source decides: a regular file (such as an image) or a
// block or character device is carved, and everything else, such as a mounted folder, goes to the
// trash walk.
StrategyOutcome run_strategy(const RecoveryRun& run, const Project& project, const fs::path& source,
                             const struct stat& status, const ScanContext& context, const CarveLimits& limits,
                             const SourceOpener& open)
{
    if (context.mode == QLatin1String("smart")) {
        return smart_search(source, missing_assets(run.connect, project), context);
    }
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode)) {
        return carve_media(source, status, run.storage_devices, context, limits, open);
    }
    return walk_trash(source, context);
}

// Records how a scan ended when it did not complete. The scan's own error
// is what the caller needs to see, so a failure here is only logged.
void record_unfinished(const RecoveryRun& run, const Project& project, const QString& scan_id,
                       const QString& status, std::int64_t scanned_bytes, const QString& error) noexcept
{
    // The function is noexcept and is called from inside catch blocks, so an exception that got
    // out would end the program. That is why both handlers are here, the second for what does not
    // derive from std::exception.
    try {
        end_scan(run.connect, project, scan_id, status, scanned_bytes, error);
    } catch (const std::exception& failure) {
        logging::logger("recovery").exception(
            QStringLiteral("Could not record the end of recovery scan %1").arg(scan_id), failure);
    } catch (...) {
        logging::logger("recovery").error(QStringLiteral("Could not record the end of recovery scan %1").arg(scan_id));
    }
}

} // namespace

RecoveryScanResult run_discovery_with(const RecoveryRun& run, const Project& project, const fs::path& source,
                                      const QString& mode, const std::optional<RecoveryFilter>& filter,
                                      const CarveLimits& limits, const SourceOpener& open)
{
    // Both checks throw before the insert below, so a refused request leaves no scan row behind.
    const QString scan_mode = folded_mode(mode);
    const auto [resolved, status] = available_source(source);
    // Without a filter a default one is used, so the same code tests the candidates and writes the
    // filter's JSON in both cases.
    const RecoveryFilter chosen = filter ? *filter : RecoveryFilter{};

    const QString scan_id = new_candidate_id();
    const auto started = std::chrono::steady_clock::now();
    const QString source_text = path_text(resolved);
    const ScanContext context{scan_mode, drive_label(resolved), project.root, run.callbacks};
    insert_running_scan(run.connect, project,
                        ScanStart{scan_id, scan_mode, source_text, context.source_drive, utc_now(),
                                  filter_json(chosen)});

    // Declared outside the try block so that the handlers can record the bytes scanned. When the
    // strategy itself throws, found still has its initial value; when storing fails, it has the
    // strategy's count.
    StrategyOutcome found;
    std::vector<RecoveryCandidate> kept;
    try {
        found = run_strategy(run, project, resolved, status, context, limits, open);
        kept.reserve(found.candidates.size());
        for (RecoveryCandidate& candidate : found.candidates) {
            if (passes_filter(chosen, candidate)) {
                // Identifiers are given just to candidates that are kept. They are moved out of
                // found, so after this loop only its counters may be used.
                candidate.candidate_id = new_candidate_id();
                candidate.scan_id = scan_id;
                kept.push_back(std::move(candidate));
            }
        }
        // Storing is part of the try block: a scan whose candidates could not be saved is recorded
        // as failed, not left running.
        complete_scan(run.connect, project, scan_id, kept, found.scanned_bytes);
    } catch (const OperationCancelled& cancelled) {
        // This handler stands before the general one so that a cancelled scan is not recorded as
        // failed.
        record_unfinished(run, project, scan_id, QStringLiteral("cancelled"), found.scanned_bytes,
                          cancelled.message());
        throw;
    } catch (const std::exception& failure) {
        record_unfinished(run, project, scan_id, QStringLiteral("failed"), found.scanned_bytes,
                          QString::fromUtf8(failure.what()));
        throw;
    }

    const QString readable_source = readable_bytes(resolved.native());
    // Reaching the limit is not an error: the candidates found so far are kept and returned, and
    // the warning tells that the list may be incomplete.
    if (found.item_limit_reached) {
        run.events.write_after_commit(project, QStringLiteral("WARNING"), EVENT_MODULE,
                                      QStringLiteral("Recovery discovery stopped at the candidate limit"),
                                      JsonObject{{"scan_id", scan_id.toStdString()},
                                                 {"limit", limits.max_items},
                                                 {"scanned_bytes", found.scanned_bytes}});
    }
    run.events.write_after_commit(project, QStringLiteral("INFO"), EVENT_MODULE,
                                  QStringLiteral("Read-only recovery discovery completed"),
                                  JsonObject{{"scan_id", scan_id.toStdString()},
                                             {"mode", scan_mode.toStdString()},
                                             {"source", readable_source.toStdString()},
                                             {"candidates", kept.size()},
                                             {"scanned_bytes", found.scanned_bytes}});

    // The steady clock does not jump when the system time is set. The time includes storing the
    // candidates and writing the events, and is rounded to three decimals: 1.23456 seconds becomes
    // 1.235.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    return RecoveryScanResult{
        .scan_id = scan_id,
        .mode = scan_mode,
        .source = resolved,
        .candidates = std::move(kept),
        .scanned_bytes = found.scanned_bytes,
        .duration_seconds = round_half_even(elapsed.count(), 3),
    };
}

// The usual entry point: it runs the scan with default carving limits, while run_discovery_with
// lets a caller give its own limits and source opener.
RecoveryScanResult run_discovery(const RecoveryRun& run, const Project& project, const fs::path& source,
                                 const QString& mode, const std::optional<RecoveryFilter>& filter)
{
    return run_discovery_with(run, project, source, mode, filter, CarveLimits{});
}

std::vector<RecoveryCandidate> stored_candidates(const db::ConnectionFactory& connect, const Project& project,
                                                 const QString& scan_id)
{
    return read_candidates(connect, project, scan_id);
}

} // namespace tsvo::recovery
