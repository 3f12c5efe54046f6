/*
 * Copies chosen candidates into a destination folder and records what became of each. run_restore
 * checks the request, begins a history operation and inserts a running restore, then hands the
 * candidates one by one to RestoreLoop, which settles the name, copies, publishes and records. An
 * item that cannot be copied is counted as failed and the loop goes on, while a cancellation, a
 * conflict under the Cancel policy or a failure to record ends the run. One result object is
 * shared throughout, so a run that ends early is recorded with the counts it had reached.
 */
#include "services/recovery/recovery_restore.hpp"

#include <cerrno>
#include <chrono>
#include <set>

#include <sys/stat.h>

#include "core/errors.hpp"
#include "core/json_object.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/recovery/partial_file.hpp"
#include "services/recovery/restore_copy.hpp"
#include "services/recovery/restore_policy.hpp"
#include "services/recovery/restore_store.hpp"
#include "services/recovery/restore_target.hpp"
#include "services/recovery/same_drive.hpp"
#include "utilities/byte_meter.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/rounding.hpp"
#include "utilities/time.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

QString path_text(const fs::path& path)
{
    return text_from_native_bytes(path.native());
}

// Both the byte total and the loop use this test, so the meter expects bytes just for items the
// loop will try to copy.
bool is_restorable(const RecoveryCandidate& candidate)
{
    return candidate.status == QLatin1String("Carved") || candidate.status == QLatin1String("Recoverable");
}

// The bytes a restore of every restorable candidate copies.
std::uint64_t bytes_to_restore(const std::vector<RecoveryCandidate>& candidates)
{
    std::uint64_t total = 0;
    for (const RecoveryCandidate& candidate : candidates) {
        if (is_restorable(candidate)) {
            // A candidate with an offset is a stretch of a larger source, so its length counts:
            // offset 4096 with length 500 adds 500. A missing length adds nothing, and a negative
            // number is raised to 0 because the unsigned cast would make it enormous.
            const std::int64_t bytes = candidate.offset ? candidate.length.value_or(0) : candidate.size;
            total += static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0));
        }
    }
    return total;
}

// The checks that come before anything is recorded; returns the resolved
// destination and the policy.
std::pair<fs::path, ConflictPolicy> checked_request(const std::vector<RecoveryCandidate>& candidates,
                                                    const fs::path& destination, const RecoverOptions& options)
{
    if (candidates.empty()) {
        throw UnsafeFileOperationError("Select at least one recoverable item.");
    }
    const fs::path expanded = expand_user(destination);
    std::error_code error;
    // With an error code given, is_directory returns false instead of throwing, so a missing or
    // unreadable folder ends in the same message as a plain file.
    if (expanded.empty() || !fs::is_directory(expanded, error)) {
        throw UnsafeFileOperationError("Choose an existing recovery destination folder.");
    }
    // Links are resolved once here, so the drive check and every target path below work on the
    // real folder.
    const fs::path resolved = fs::canonical(expanded, error);
    if (error) {
        throw UnsafeFileOperationError("Choose an existing recovery destination folder.");
    }
    const auto policy = conflict_policy_from_text(options.conflict_policy);
    if (!policy) {
        throw UnsafeFileOperationError("Choose Cancel, Skip, Rename Automatically, or Overwrite.");
    }
    if (!options.allow_same_drive) {
        // One candidate on the destination's drive refuses the whole request: writing there could
        // overwrite the very data still to be recovered.
        for (const RecoveryCandidate& candidate : candidates) {
            if (on_same_drive(fs::path(native_bytes(candidate.source_path)), resolved)) {
                throw UnsafeFileOperationError("Recovery destination is on the source drive. Choose a different "
                                               "drive or explicitly override the warning.");
            }
        }
    }
    return {resolved, *policy};
}

// One restore once its request is checked: the loop over the candidates
// with its counters.
class RestoreLoop {
public:
    // The loop keeps references to everything but the policy, so the caller's run, project,
    // options, result and meter must outlive it.
    RestoreLoop(const RecoveryRun& run, const Project& project, ConflictPolicy policy, const RecoverOptions& options,
                RecoveryOperationResult& result, ByteMeter& meter)
        : run_(run), project_(project), policy_(policy), options_(options), result_(result), meter_(meter)
    {
    }

    // Takes one candidate to its end: skipped, failed or restored. The number starts at 1 and is
    // used for the progress report.
    void process(const RecoveryCandidate& candidate, std::int64_t number, std::int64_t count)
    {
        checkpoint(run_.callbacks);
        if (!is_restorable(candidate)) {
            ++result_.skipped_files;
            record(candidate, "skipped", std::nullopt, QStringLiteral("Source unavailable"));
            return;
        }
        // With the hierarchy kept, "Day 1/clip.mov" goes into a "Day 1" folder below the
        // destination; a candidate without a hierarchy path falls back to its recovered name.
        const QString wanted = options_.preserve_hierarchy && !candidate.hierarchy_relative.isEmpty()
                                   ? candidate.hierarchy_relative
                                   : candidate.recovered_name;
        const auto placed = place_in_destination(result_.destination, wanted);
        // The wanted path comes from recovered data and may lead out of the destination. Such an
        // item fails without a target and nothing is written for it.
        if (!placed) {
            fail(candidate, std::nullopt, QStringLiteral("Recovery target is outside the destination folder: ") + wanted);
            report(candidate, number, count);
            return;
        }
        if (!restore_placed(candidate, *placed)) {
            return;
        }
        report(candidate, number, count);
    }

private:
    // False when the item was skipped for an existing file.
    bool restore_placed(const RecoveryCandidate& candidate, const RestoreTarget& placed)
    {
        // The target may change to an automatic name, while placed keeps the name first wanted,
        // from which further automatic names are made.
        RestoreTarget target = placed;
        int number = 1;
        bool replacing = false;
        std::optional<struct stat> existing;
        try {
            existing = lstat_path(target.path);
            if (existing && policy_ == ConflictPolicy::rename_automatically) {
                // Looking up the name is inside the try block, so a folder that cannot be read
                // fails this item and not the run.
                target = first_free_automatic_name(placed, number);
            }
        } catch (const std::exception& error) {
            fail(candidate, path_text(target.path), QString::fromUtf8(error.what()));
            return true;
        }
        if (existing) {
            switch (policy_) {
            case ConflictPolicy::cancel:
                // This is thrown outside the try blocks of this method and so ends the whole run.
                // Files restored before it stay in place and stay recorded.
                throw UnsafeFileOperationError(QStringLiteral("Recovery destination already contains: ")
                                               + text_from_native_bytes(target.relative.generic_string()));
            case ConflictPolicy::skip:
                ++result_.skipped_files;
                record(candidate, "skipped", path_text(target.path), QStringLiteral("Existing file"));
                return false;
            case ConflictPolicy::rename_automatically:
                break;   // renamed above
            case ConflictPolicy::overwrite:
                // The existing file is not touched yet; restore_file moves it once the new copy is
                // ready.
                replacing = true;
                break;
            }
        }
        // Counted before the copy: a folder a file was about to go to counts too.
        folders_.insert(target.path.parent_path());
        // The set holds each parent folder once: two files for A and one for B make 2.
        result_.recovered_folders = static_cast<std::int64_t>(folders_.size());

        CopiedFile copied;
        try {
            // The call may change target when its name is taken during the copy, so the lines
            // below must read target, not placed, to record where the file really went.
            copied = restore_file(candidate, placed, target, number, replacing);
        } catch (const OperationCancelled&) {
            // Passed on so that a cancellation stops the run; the handler below would count it as
            // one failed item and carry on.
            throw;
        } catch (const std::exception& error) {
            fail(candidate, path_text(target.path), QString::fromUtf8(error.what()));
            return true;
        }
        // Counted only after publishing, so a copy that failed halfway adds nothing to the files
        // or bytes recovered.
        ++result_.recovered_files;
        result_.bytes_recovered += copied.size;
        const QString relative = text_from_native_bytes(target.relative.generic_string());
        // The records are written outside the try block: if one cannot be saved the run ends, and
        // the item is not counted as failed after it was counted as recovered.
        run_.history.add_item(project_, result_.operation_serial,
                              QStringLiteral("external::") + candidate.source_path, relative, copied.size,
                              QString::fromStdString(copied.sha256), QStringLiteral("planned"),
                              JsonObject{{"candidate_id", candidate.candidate_id.toStdString()},
                                         {"recovery_mode", candidate.mode.toStdString()}});
        insert_restore_item(run_.connect, project_, result_.operation_serial,
                            RestoreItemRow{candidate.candidate_id, candidate.source_path, path_text(target.path),
                                           QString::fromStdString(copied.sha256), copied.size,
                                           QStringLiteral("recovered"), std::nullopt});
        return true;
    }

    // Copies, verifies and publishes one file at `target` (which moves on
    // to the next automatic name when its name is taken meanwhile under
    // that policy). An existing file is moved aside only once the copy is
    // verified, and back when the copy cannot be published.
    CopiedFile restore_file(const RecoveryCandidate& candidate, const RestoreTarget& placed, RestoreTarget& target,
                            int& number, bool replacing)
    {
        // Checked first, so that a candidate refused here leaves no new folders behind.
        check_restorable(candidate);
        if (replacing) {
            const auto existing = lstat_path(target.path);
            // A file must not take the place of a folder. Failing here, before the copy, also
            // saves reading the source for nothing.
            if (existing && S_ISDIR(existing->st_mode)) {
                throw OsError::from_errno(EISDIR, target.path.string());
            }
        }
        make_folders(target.path.parent_path());
        PartialFile partial(target.path);
        const CopiedFile copied = copy_candidate(candidate, partial, meter_);

        std::optional<fs::path> aside;
        // Looked up again because the copy may have taken long: when the file has gone meanwhile
        // there is nothing to move aside.
        if (replacing && exists_no_follow(target.path)) {
            // The operation serial and the file's relative path keep moved files apart, so two
            // restores that replace the same "Day 1/clip.mov" each keep their own copy.
            aside = result_.destination / OVERWRITE_FOLDER / native_bytes(result_.operation_serial) / target.relative;
            make_folders(aside->parent_path());
            // Moving without replacing means that a file already kept at that place is not lost.
            // If the move throws, the existing file is still under its own name and needs no
            // putting back.
            publish_no_replace(target.path, *aside);
            sync_folder(aside->parent_path());
        }
        try {
            publish(partial, placed, target, number);
        } catch (...) {
            // Set only when a file was moved, so a publish that fails without a replacement has
            // nothing to undo. The original error is thrown on in both cases.
            if (aside) {
                put_back(*aside, target.path);
            }
            throw;
        }
        return copied;
    }

    // Tries until the copy has a name of its own. Publishing reports a taken name itself, which
    // closes the gap between looking for a free name and using it; other errors, and a taken name
    // under the other policies, go to the caller.
    void publish(PartialFile& partial, const RestoreTarget& placed, RestoreTarget& target, int& number) const
    {
        for (;;) {
            try {
                partial.publish(target.path);
                return;
            } catch (const OsError& error) {
                if (error.error_number() != EEXIST || policy_ != ConflictPolicy::rename_automatically) {
                    throw;
                }
            }
            // Taken meanwhile: the next free automatic name.
            if (target.path != placed.path) {
                ++number;
            }
            target = first_free_automatic_name(placed, number);
        }
    }

    // Returns a moved-aside file to its place; should that fail, it stays
    // where it was moved, whole, and the application log says where.
    static void put_back(const fs::path& aside, const fs::path& target)
    {
        // A failure is logged and not thrown, because this runs while another error is being
        // handled and the caller has to see that first one.
        try {
            publish_no_replace(aside, target);
            sync_folder(target.parent_path());
        } catch (const std::exception& error) {
            logging::logger("recovery").warning(
                QStringLiteral("A file moved aside for a restore could not be put back and stays at %1: %2")
                    .arg(path_text(aside), QString::fromUtf8(error.what())));
        }
    }

    void fail(const RecoveryCandidate& candidate, const std::optional<QString>& target, const QString& error)
    {
        ++result_.failed_files;
        record(candidate, "failed", target, error);
    }

    // For items without a copy, skipped or failed: the row has no checksum and zero bytes, and the
    // error column holds the reason.
    void record(const RecoveryCandidate& candidate, const char* status, const std::optional<QString>& target,
                const QString& error)
    {
        insert_restore_item(run_.connect, project_, result_.operation_serial,
                            RestoreItemRow{candidate.candidate_id, candidate.source_path, target, std::nullopt, 0,
                                           QString::fromLatin1(status), error});
    }

    void report(const RecoveryCandidate& candidate, std::int64_t number, std::int64_t count)
    {
        // The progress callback is optional, and calling an empty one would throw.
        if (run_.callbacks.progress) {
            run_.callbacks.progress(number, count, candidate.original_name);
        }
        meter_.report_if_due();
    }

    const RecoveryRun& run_;
    const Project& project_;
    ConflictPolicy policy_;
    const RecoverOptions& options_;
    RecoveryOperationResult& result_;
    ByteMeter& meter_;
    std::set<fs::path> folders_;
};

double seconds_since(std::chrono::steady_clock::time_point started)
{
    return round_half_even(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3);
}

// The counters and duration must be final before this is called, since the event holds a copy of
// them.
JsonObject result_context(const RecoveryOperationResult& result)
{
    return JsonObject{
        {"operation_serial", result.operation_serial.toStdString()},
        {"source_drive", result.source_drive.toStdString()},
        {"destination", path_text(result.destination).toStdString()},
        {"method", result.method.toStdString()},
        {"recovered_files", result.recovered_files},
        {"recovered_folders", result.recovered_folders},
        {"failed_files", result.failed_files},
        {"skipped_files", result.skipped_files},
        {"bytes_recovered", result.bytes_recovered},
        {"duration_seconds", result.duration_seconds},
    };
}

// Records a restore that ended early; its own failures are only logged, so
// that the caller learns what ended the restore.
void record_ended(const RecoveryRun& run, const Project& project, const RecoveryOperationResult& result,
                  const std::exception& error)
{
    // One handler in run_restore catches both kinds of ending, so the type of the exception tells
    // here whether to record "cancelled" or "failed".
    const bool cancelled = dynamic_cast<const OperationCancelled*>(&error) != nullptr;
    const auto log = logging::logger("recovery");
    try {
        run.history.fail(project, result.operation_serial, QString::fromUtf8(error.what()), cancelled);
    } catch (const std::exception& failure) {
        log.warning(QStringLiteral("Recovery operation %1 could not be marked failed: %2")
                        .arg(result.operation_serial, QString::fromUtf8(failure.what())));
    }
    // A try block of its own: when the history cannot be updated, the restore's own row is still
    // given an end.
    try {
        finish_restore(run.connect, project, result,
                       cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed"));
    } catch (const std::exception& failure) {
        log.warning(QStringLiteral("Recovery operation %1 could not record its end: %2")
                        .arg(result.operation_serial, QString::fromUtf8(failure.what())));
    }
}

} // namespace

RecoveryOperationResult run_restore(const RecoveryRun& run, const Project& project,
                                    const std::vector<RecoveryCandidate>& candidates, const fs::path& destination,
                                    const RecoverOptions& options)
{
    // Comes before the history operation begins, so a refused request has nothing to mark as
    // ended.
    const auto [resolved, policy] = checked_request(candidates, destination, options);
    const auto started = std::chrono::steady_clock::now();
    // Reading the first candidate is valid because checked_request has thrown for an empty list.
    const RecoveryCandidate& first = candidates.front();
    const auto count = static_cast<std::int64_t>(candidates.size());

    RecoveryOperationResult result;
    // Begun outside the try block: if this throws there is no serial yet under which a failure
    // could be recorded.
    result.operation_serial =
        run.history.begin(project, QStringLiteral("recovery"),
                          QStringLiteral("Recover %1 item(s)").arg(format_thousands(count)),
                          BeginOptions{.reason = QStringLiteral("Recovery Vexo")});
    // The drive here and the method below are taken from the first candidate and stand for the
    // whole operation, even when the selection is mixed.
    result.source_drive = first.source_drive;
    result.destination = resolved;
    result.method = first.mode;

    ByteMeter meter(bytes_to_restore(candidates), run.callbacks.bytes);
    try {
        // From here on an operation exists, so every standard exception goes through the handler
        // below, which records the end before passing it on.
        insert_running_restore(run.connect, project, result, first.scan_id, utc_now());
        RestoreLoop loop(run, project, policy, options, result, meter);
        std::int64_t number = 0;
        for (const RecoveryCandidate& candidate : candidates) {
            loop.process(candidate, ++number, count);
        }
        // Set before the records are closed, because finish_restore is given the result.
        result.duration_seconds = seconds_since(started);
        run.history.complete(project, result.operation_serial,
                             QStringLiteral("Recovered %1; skipped %2; failed %3")
                                 .arg(format_thousands(result.recovered_files),
                                      format_thousands(result.skipped_files), format_thousands(result.failed_files)));
        finish_restore(run.connect, project, result, QStringLiteral("completed"));
    } catch (const std::exception& error) {
        meter.finish();
        // The duration is taken again, since the error may have come before it was set above.
        result.duration_seconds = seconds_since(started);
        record_ended(run, project, result, error);
        throw;
    }
    meter.finish();
    // Failed items do not make the operation fail: it is recorded as completed, and the event is
    // raised to a warning when there was at least one.
    run.events.write_after_commit(project,
                                  result.failed_files == 0 ? QStringLiteral("INFO") : QStringLiteral("WARNING"),
                                  QString::fromLatin1(EVENT_MODULE), QStringLiteral("Recovery operation completed"),
                                  result_context(result));
    return result;
}

} // namespace tsvo::recovery
