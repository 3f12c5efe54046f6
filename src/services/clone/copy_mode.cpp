/*
 * Clones a project into a new folder by filling a hidden staging folder beside the destination and
 * publishing it under its final name once it is complete. Filling goes in a fixed order: count,
 * make folders, copy files, restore folder metadata, then add the project's own databases with a
 * fresh identity. A failure before publishing removes the staging folder, while one after it
 * leaves the clone in place and marks the operation failed. In both cases the exception goes on to
 * the caller.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "utilities/byte_meter.hpp"
#include "services/clone/checkpoint.hpp"
#include "services/clone/clone_names.hpp"
#include "services/clone/clone_report_store.hpp"
#include "services/clone/clone_run.hpp"
#include "services/clone/clone_walk.hpp"
#include "services/clone/copy_pass.hpp"
#include "services/clone/database_copy.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/platform/hidden.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

const QString MODULE = QStringLiteral("Clone Vexo");

void make_folder(const fs::path& folder)
{
    // mkdir() fails when anything already has the name, so the run never fills a folder it did not
    // make. The mode lets the owner write whatever the source's mode is, which is applied later.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throw OsError::from_errno(errno, folder.string());
    }
}

// Gives a copied folder its source's permission bits and times; done once
// nothing more is created in it.
void copy_folder_metadata(const fs::path& folder, const SourceFolder& source)
{
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits: 040755
    // becomes 0755.
    if (::chmod(folder.c_str(), source.mode & 07777) != 0) {
        throw OsError::from_errno(errno, folder.string());
    }
    // utimensat() expects the access time first and the modification time second.
    const struct timespec times[2] = {source.accessed, source.modified};
    if (::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw OsError::from_errno(errno, folder.string());
    }
}

// Removes a staging folder and everything in it; its folders may have
// been given a read-only mode of their source, so each gets its owner's
// permissions back first (the run made them all).
void remove_staging(const fs::path& staging)
{
    std::error_code error;
    // Adds the owner's rights to the existing mode, so 0555 becomes 0755; without write permission
    // on a folder its entries cannot be removed.
    const auto let_owner_in = [](const fs::path& folder) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            ::chmod(folder.c_str(), (status.st_mode & 07777) | S_IRWXU);
        }
    };
    // The top folder comes first, as the iterator has to open it.
    let_owner_in(staging);
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        // The iterator descends only when it is advanced, so a folder gets its permissions back
        // before it is entered. is_directory() follows links, hence the second test.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            let_owner_in(it->path());
        }
    }
    // A walk that stopped early does not prevent the removal, whose own result alone decides about
    // the warning. Nothing is thrown, because the caller still has the original error to record
    // and pass on.
    error.clear();
    fs::remove_all(staging, error);
    if (error) {
        logging::logger("clone").warning(QStringLiteral("The incomplete clone %1 could not be removed: %2")
                                             .arg(QString::fromStdString(staging.string()),
                                                  QString::fromStdString(error.message())));
    }
}

// Everything that happens in the staging folder; returns the new project id.
QString fill_staging(const CloneRun& run, const fs::path& project_root, const fs::path& staging, const QString& name,
                     std::int64_t& files_done, std::uint64_t& bytes_done)
{
    make_folder(staging);

    // Counting pass.
    const SourceTree tree = walk_source(project_root, [&] { checkpoint(run.callbacks); });
    // Counting everything beforehand gives the progress callback a fixed total and the byte meter
    // its full size from the first file on.
    const auto total = static_cast<std::int64_t>(tree.files.size());

    // Copy pass: every folder first, so empty ones are cloned too.
    for (const SourceFolder& folder : tree.folders) {
        // The root's entry is the staging folder itself, which exists already. The walk lists
        // parents before children, so each mkdir() finds its parent in place.
        if (!folder.relative.empty()) {
            make_folder(staging / folder.relative);
        }
    }
    ByteMeter meter(tree.bytes, run.callbacks.bytes);
    bytes_done = copy_files(
        project_root, staging, tree.files, [&] { checkpoint(run.callbacks); },
        [&](std::int64_t count, const SourceFile& file) {
            // Updated through the caller's reference for each reported file, so the count is still
            // known there when a later file throws.
            files_done = count;
            // Reports every fiftieth file and the last one: 120 files give calls at 50, 100 and
            // 120.
            if (run.callbacks.progress && (count % 50 == 0 || count == total)) {
                run.callbacks.progress(count, total, QString::fromUtf8(file.relative));
            }
        },
        meter);
    meter.finish();
    // Deepest folders first, so a parent's times are set after its children.
    for (auto folder = tree.folders.rbegin(); folder != tree.folders.rend(); ++folder) {
        // The root has to wait, since the project folder is still to be created in it and that
        // would change its modification time.
        if (!folder->relative.empty()) {
            const fs::path path = staging / folder->relative;
            copy_folder_metadata(path, *folder);
            sync_folder(path);
        }
    }

    const fs::path project_folder = staging / ".tsvo";
    // The walk leaves out ".tsvo", so the copy has not created this name and the folder is made
    // anew.
    make_folder(project_folder);
    // The mode given to mkdir() is narrowed by the process's umask; chmod() sets it exactly.
    if (::chmod(project_folder.c_str(), 0700) != 0) {
        throw OsError::from_errno(errno, project_folder.string());
    }
    copy_project_databases(run.connect, project_root / ".tsvo", project_folder, {});
    // The identity is written once the copied databases are in place, and its id is passed back
    // for the completion event.
    const QString project_id = write_fresh_identity(run.connect, project_folder, name);
    sync_folder(project_folder);
    mark_hidden(project_folder);
    // The front entry is the root. Its mode and times come last, after the final entry has been
    // created in the staging folder.
    copy_folder_metadata(staging, tree.folders.front());
    sync_folder(staging);
    return project_id;
}

} // namespace

fs::path run_copy_mode(const CloneRun& run, const Project& project, const fs::path& project_root,
                       const fs::path& parent, const QString& name)
{
    const fs::path destination = parent / native_bytes(name);
    // Begun outside the try block: if this throws, no folder has been made and there is no
    // operation to mark as failed.
    const QString serial = run.history.begin(project, QStringLiteral("clone"),
                                             QStringLiteral("Clone project as %1").arg(name));
    const auto started = std::chrono::steady_clock::now();
    // Staging lies in the same parent as the destination, so publishing only has to change a name
    // within one folder.
    const fs::path staging = parent / staging_name(name);
    // Declared before the try block so that the handler can still log how many files were done.
    std::int64_t files = 0;
    std::uint64_t bytes = 0;
    QString project_id;
    try {
        project_id = fill_staging(run, project_root, staging, name, files, bytes);
        // Publishing is the last step of the block, so the handler below runs only while the clone
        // has not yet been given its final name.
        publish_no_replace(staging, destination);
    } catch (const std::exception& error) {
        remove_staging(staging);
        // A cancellation arrives as an exception like any failure and is cleaned up the same way;
        // only the history entry and the event differ.
        const bool cancelled = dynamic_cast<const OperationCancelled*>(&error) != nullptr;
        const QString message = QString::fromUtf8(error.what());
        // A second error while recording the failure is only logged, so it cannot take the place
        // of the one that ended the run.
        try {
            run.history.fail(project, serial, message, cancelled);
        } catch (const std::exception& failure) {
            logging::logger("clone").warning(QStringLiteral("Clone operation %1 could not be marked failed: %2")
                                                 .arg(serial, QString::fromUtf8(failure.what())));
        }
        if (cancelled) {
            run.events.write_after_commit(project, QStringLiteral("INFO"), MODULE,
                                          QStringLiteral("Clone cancelled and incomplete destination rolled back"),
                                          JsonObject{{"operation", serial.toStdString()}, {"files", files}});
        } else {
            run.events.write_after_commit(project, QStringLiteral("ERROR"), MODULE,
                                          QStringLiteral("Clone failed and incomplete destination rolled back"),
                                          JsonObject{{"operation", serial.toStdString()},
                                                     {"files", files},
                                                     {"error", message.toStdString()}});
        }
        throw;
    }

    // Published: from here on the clone stays, whatever happens.
    const double duration = rounded_duration(seconds_since(started));
    // The report and the events hold signed 64-bit figures, while the copy pass counts unsigned
    // bytes.
    const auto byte_count = static_cast<std::int64_t>(bytes);
    try {
        // The parent is synced before the operation is recorded as complete, because the clone's
        // new name is an entry of that folder.
        sync_folder(parent);
        run.history.complete(project, serial,
                             QStringLiteral("Cloned %1 files (%2 bytes) to %3")
                                 .arg(format_thousands(files), format_thousands(byte_count), name));
        // Getting here means the filling threw nothing, so one count serves as total, copied and
        // verified, and nothing is skipped or failed.
        write_report(run.connect, project,
                     CloneReport{.operation_serial = serial,
                                 .mode = QStringLiteral("copy"),
                                 .destination = destination,
                                 .total_files = files,
                                 .copied_files = files,
                                 .skipped_files = 0,
                                 .failed_files = 0,
                                 .verified_files = files,
                                 .bytes_copied = byte_count,
                                 .duration_seconds = duration,
                                 .transfer_bytes_per_second = transfer_rate(byte_count, duration)});
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        try {
            // Also reached when complete() succeeded and only the report row failed, so the
            // operation is then marked failed although the clone exists.
            run.history.fail(project, serial, message);
        } catch (const std::exception& failure) {
            logging::logger("clone").warning(QStringLiteral("Clone operation %1 could not be marked failed: %2")
                                                 .arg(serial, QString::fromUtf8(failure.what())));
        }
        run.events.write_after_commit(project, QStringLiteral("ERROR"), MODULE,
                                      QStringLiteral("Clone published but its record could not be completed"),
                                      JsonObject{{"operation", serial.toStdString()},
                                                 {"destination", text_from_native_bytes(destination.native())
                                                                     .toStdString()},
                                                 {"error", message.toStdString()}});
        // The caller gets an exception even though the clone stays; the event above names its
        // destination.
        throw;
    }
    // The duration is measured afresh for each event, so it also covers the recording and can be
    // longer than the one in the report.
    run.events.write_after_commit(project, QStringLiteral("INFO"), MODULE, QStringLiteral("Project clone completed"),
                                  JsonObject{{"files", files},
                                             {"bytes", byte_count},
                                             {"clone_project_id", project_id.toStdString()},
                                             {"duration_seconds", rounded_duration(seconds_since(started))}});
    run.events.write_after_commit(project, QStringLiteral("INFO"), QStringLiteral("Performance"),
                                  QStringLiteral("Clone performance recorded"),
                                  JsonObject{{"operation", serial.toStdString()},
                                             {"files", files},
                                             {"bytes", byte_count},
                                             {"duration_seconds", rounded_duration(seconds_since(started))}});
    return destination;
}

} // namespace tsvo::clone
