/*
 * Brings a clone folder up to date with the project by content: a file whose SHA-256 agrees on
 * both sides is skipped, any other is copied, verified and then put in place. Selective mode
 * narrows the list of source files, and mirror mode also takes out clone entries that have no
 * source file. Replaced and extraneous entries are moved to a recovery area inside the clone,
 * named after the operation's serial. The history operation opened at the start is completed or
 * failed at the end, and the event is logged only after success.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "utilities/byte_meter.hpp"
#include "services/clone/checkpoint.hpp"
#include "services/clone/clone_folder_changes.hpp"
#include "services/clone/clone_names.hpp"
#include "services/clone/clone_report_store.hpp"
#include "services/clone/clone_run.hpp"
#include "services/clone/clone_walk.hpp"
#include "services/clone/copy_verification.hpp"
#include "services/clone/digest_ahead.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

// The files of the run, in component order.
std::vector<SourceFile> source_list(const fs::path& project_root, const QString& mode, const CloneOptions& options)
{
    std::vector<SourceFile> files = walk_source(project_root).files;
    if (mode == QLatin1String("selective")) {
        // Only this mode looks at selected_paths; the others keep everything walk_source found.
        const std::vector<std::string> selected = normalised_selection(options.selected_paths);
        std::erase_if(files, [&](const SourceFile& file) { return !is_selected(file.relative, selected); });
    }
    // The order fixes the index of each file, which the main loop uses both for this list and for
    // the digests read ahead.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return relative_path_less(a.relative, b.relative); });
    return files;
}

// Copies the file under a hidden partial name beside its place, verifies
// it there, then moves any previous entry aside and publishes the copy.
// A failure before publication removes the partial copy and leaves the
// previous entry where it was. Returns the copy's SHA-256.
std::string replace_verified(CloneFolderChanges& clone, const fs::path& source, const std::string& relative,
                             const std::vector<VerificationMethod>& plan)
{
    const std::string folder = parent_of(relative);
    // Also clears the way: an entry that stands where a folder is needed is moved aside first.
    clone.ensure_folder(folder);
    const fs::path target = clone.root() / relative;
    const fs::path partial = target.parent_path() / partial_name(name_of(relative));
    std::string digest;
    // Stays empty until an entry has been moved aside, which tells the handler below whether there
    // is something to put back.
    std::string kept;
    try {
        CopyOptions options;
        // The folder is synced once, after publication, so syncing it for the partial name as well
        // is left out.
        options.sync_folder = false;
        digest = copy_file_exclusive(source, partial, options);
        // Comes before the previous entry is touched, so a copy that fails verification never
        // displaces it.
        verify_copy(source, partial, digest, plan);
        if (lstat_path(target)) {
            kept = clone.move_aside(relative);
        }
        publish_no_replace(partial, target);
    } catch (...) {
        ::unlink(partial.c_str());
        if (!kept.empty()) {
            try {
                clone.move_back(kept, relative);
            } catch (...) {
                // The previous entry stays in the recovery area.
            }
        }
        throw;
    }
    // Stands outside the try block, so a failing sync is reported but does not undo the published
    // copy.
    sync_folder(target.parent_path());
    return digest;
}

void take_out_extraneous(CloneFolderChanges& clone, const std::vector<SourceFile>& files)
{
    std::unordered_set<std::string> kept;
    for (const SourceFile& file : files) {
        kept.insert(file.relative);
    }
    for (const std::string& entry : walk_clone_entries(clone.root())) {
        if (!kept.contains(entry)) {
            // The sub-area keeps these apart from replaced files: "a/b.mov" goes to
            // "mirror-extraneous/a/b.mov" under the run's recovery folder.
            clone.move_aside(entry, "mirror-extraneous");
        }
    }
}

QString capitalised(const QString& mode)
{
    return mode.left(1).toUpper() + mode.mid(1);
}

} // namespace

CloneReport run_advanced_mode(const CloneRun& run, const Project& project, const fs::path& project_root,
                              const fs::path& clone_folder, const QString& mode, const CloneOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    const QString title = capitalised(mode);
    // Begun before the try block, because without a serial there is no operation that could be
    // marked as failed.
    const QString serial = run.history.begin(
        project, QStringLiteral("clone_") + mode,
        QStringLiteral("%1 clone to %2").arg(title, text_from_native_bytes(clone_folder.filename().native())));
    CloneReport report{.operation_serial = serial, .mode = mode, .destination = clone_folder};
    try {
        const std::vector<SourceFile> files = source_list(project_root, mode, options);
        const std::vector<VerificationMethod> plan = verification_plan(options.verification_methods);
        // The serial gives this run its own recovery folder, so entries set aside by different
        // operations do not meet under one name.
        CloneFolderChanges clone(clone_folder, ".tsvo/clone-recovery/" + serial.toStdString());
        std::uint64_t total_bytes = 0;
        for (const SourceFile& file : files) {
            // Sums all listed files, including those that will turn out to be unchanged, since
            // their content is read for the digests too.
            total_bytes += file.size;
        }
        ByteMeter meter(total_bytes, run.callbacks.bytes);
        report.total_files = static_cast<std::int64_t>(files.size());
        // An unchanged file is one that the clone holds as a regular file,
        // in real folders, with the source's SHA-256; both sides are read
        // a few files ahead of the run.
        DigestAhead digests(project_root, clone, files, meter);
        for (std::size_t index = 0; index < files.size(); ++index) {
            const SourceFile& file = files[index];
            // Placed between files, so a run that stops here leaves each earlier file either
            // skipped or fully published.
            checkpoint(run.callbacks);
            const fs::path source = project_root / file.relative;
            const PairedDigests found = digests.take(index);
            // An empty clone digest means there is no comparable file on that side and leads to a
            // copy, just like a differing digest.
            if (found.clone && *found.clone == found.source) {
                ++report.skipped_files;
                // Equal digests count as verification. With 10 files of which 7 are unchanged, the
                // report says 3 copied, 7 skipped and 10 verified.
                ++report.verified_files;
            } else {
                const std::string digest = replace_verified(clone, source, file.relative, plan);
                ++report.copied_files;
                ++report.verified_files;
                report.bytes_copied += static_cast<std::int64_t>(file.size);
                const QString relative = text_from_native_bytes(file.relative);
                // Only copied files get a history item; skipped ones show up in the totals alone.
                run.history.add_item(project, serial, relative, relative, static_cast<std::int64_t>(file.size),
                                     QString::fromStdString(digest), QStringLiteral("planned"),
                                     JsonObject{{"clone_mode", mode.toStdString()}});
            }
            if (run.callbacks.progress) {
                run.callbacks.progress(static_cast<std::int64_t>(index + 1), report.total_files,
                                       QString::fromUtf8(file.relative));
            }
            meter.report_if_due();
        }
        // Runs after the copy loop, so a failed or cancelled copy leaves the extraneous entries
        // where they are. The file list is unfiltered in this mode, which matters because whatever
        // is missing from it gets moved out.
        if (mode == QLatin1String("mirror")) {
            take_out_extraneous(clone, files);
        }
        meter.finish();
        report.duration_seconds = rounded_duration(seconds_since(started));
        // Uses the bytes of copied files only, so a run that skipped everything has zero bytes to
        // rate, however much it read.
        report.transfer_bytes_per_second = transfer_rate(report.bytes_copied, report.duration_seconds);
        run.history.complete(project, serial,
                             QStringLiteral("%1 clone: %2 copied, %3 skipped, %4 verified")
                                 .arg(title, format_thousands(report.copied_files),
                                      format_thousands(report.skipped_files),
                                      format_thousands(report.verified_files)));
        write_report(run.connect, project, report);
    } catch (const std::exception& error) {
        try {
            // The pointer form of dynamic_cast gives null for other errors, so the flag separates
            // a cancelled run from a failed one.
            run.history.fail(project, serial, QString::fromUtf8(error.what()),
                             dynamic_cast<const OperationCancelled*>(&error) != nullptr);
        } catch (...) {
            // The run's own failure is what the caller needs to see.
        }
        throw;
    }
    // Reached only when the operation is complete and the report written, so trouble here can no
    // longer mark the operation as failed.
    run.events.write_after_commit(project, QStringLiteral("INFO"), QStringLiteral("Verified Clone Vexo"),
                                  QStringLiteral("Advanced clone completed"), report_object(report));
    return report;
}

} // namespace tsvo::clone
