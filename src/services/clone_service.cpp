/*
 * Checks a clone request, takes the project operation lock and hands the work to the copy run or
 * the advanced run. clone() and the copy mode of clone_with_options() share
 * checked_copy_request(), which wants a destination that does not exist yet, while the advanced
 * modes want a clone folder that does. The checks come before locked(), so a refused request
 * neither waits for the lock nor touches interrupted operations.
 */
#include "services/clone_service.hpp"

#include <sys/stat.h>

#include <chrono>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "database/project_operation_lock.hpp"
#include "services/clone/checkpoint.hpp"
#include "services/clone/clone_names.hpp"
#include "services/clone/clone_report_store.hpp"
#include "services/clone/clone_run.hpp"
#include "services/history_service.hpp"
#include "services/interrupted_operations.hpp"
#include "services/project_event_log.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"

namespace fs = std::filesystem;

namespace tsvo {

namespace {

// Compared with the trimmed and casefolded mode, so entries must be lower case. "copy" is absent
// because it is handled before this list is searched.
constexpr std::string_view ADVANCED_MODES[] = {"incremental", "mirror", "selective"};

// Follows symbolic links, so a link to a folder counts as one; a path whose status cannot be read
// counts as no folder.
bool is_folder(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Runs fn under the project operation lock; a cancel ends the wait for it.
template <typename Fn>
auto locked(const Project& project, const db::ConnectionFactory& connect, const HistoryService& history,
            const ProjectEventLog& events, const CloneCallbacks& callbacks, Fn&& fn)
{
    // The time-out is turned from seconds into whole milliseconds, 2.5 becoming 2500. Throwing
    // from the callback is what breaks off the wait.
    const db::ProjectOperationLock lock(
        project, std::chrono::milliseconds(static_cast<std::int64_t>(connect.timeout_seconds() * 1000)), [&] {
            if (callbacks.cancel && callbacks.cancel()) {
                throw OperationCancelled(clone::CANCEL_MESSAGE);
            }
        });
    // Only the outermost holder tidies up: in a nested call an operation of the enclosing holder
    // may still be under way and must not be closed as interrupted.
    if (lock.outermost()) {
        close_interrupted_operations(project, connect, history, events);
    }
    // The lock is a local, so it is held until fn has returned or thrown.
    return fn();
}

// A copy-mode request that passed every check.
struct CopyRequest {
    QString name;
    fs::path parent;
    fs::path root;
};

CopyRequest checked_copy_request(const Project& project, const fs::path& destination_parent, const QString& name)
{
    // Name and paths are checked and resolved first, so the tests below and the later run work
    // with the same values.
    CopyRequest request{clone::checked_clone_name(name), clone::resolved_parent(destination_parent),
                        resolved_path(project.root)};
    if (!is_folder(request.parent)) {
        throw UnsafeFileOperationError("Choose an existing destination folder.");
    }
    if (exists_no_follow(request.parent / native_bytes(request.name))) {
        throw UnsafeFileOperationError("The clone destination already exists.");
    }
    // A clone inside its source would become part of the very tree being copied.
    if (path_is_within(request.root, request.parent)) {
        throw UnsafeFileOperationError("A clone destination cannot be inside its source project.");
    }
    return request;
}

} // namespace

// Both pointers are dereferenced by the clone calls without a test, so neither may be null.
CloneService::CloneService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                           std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), history_(std::move(history)), events_(std::move(events))
{
}

fs::path CloneService::clone(const Project& project, const fs::path& destination_parent, const QString& name,
                             const CloneCallbacks& callbacks) const
{
    const CopyRequest request = checked_copy_request(project, destination_parent, name);
    return locked(project, connect_, *history_, *events_, callbacks, [&] {
        return clone::run_copy_mode(clone::CloneRun{connect_, *history_, *events_, callbacks}, project, request.root,
                                    request.parent, request.name);
    });
}

CloneReport CloneService::clone_with_options(const Project& project, const fs::path& destination_parent,
                                             const QString& name, const CloneOptions& options,
                                             const CloneCallbacks& callbacks) const
{
    // " Mirror " and "MIRROR" both become "mirror", and this form is also what the advanced run
    // receives.
    const QString mode = casefold(options.mode.trimmed());
    if (mode == QLatin1String("copy")) {
        // The lock spans the run and the reading of its report, so the
        // report is this run's and not one a run that followed wrote.
        const CopyRequest request = checked_copy_request(project, destination_parent, name);
        return locked(project, connect_, *history_, *events_, callbacks, [&] {
            clone::run_copy_mode(clone::CloneRun{connect_, *history_, *events_, callbacks}, project, request.root,
                                 request.parent, request.name);
            // Read while the lock is still held. An empty result is an error here, since the run
            // just finished should have left a report.
            std::optional<CloneReport> report = latest_report(project);
            if (!report) {
                throw FileVexoError("Clone report was not committed.");
            }
            return *report;
        });
    }
    if (std::find(std::begin(ADVANCED_MODES), std::end(ADVANCED_MODES), mode.toStdString())
        == std::end(ADVANCED_MODES)) {
        throw UnsafeFileOperationError("Clone mode must be Copy, Mirror, Incremental, or Selective.");
    }
    const QString clone_name = clone::checked_clone_name(name);
    // Resolved after the name is joined on, so if the clone folder is itself a link, the checks
    // below judge the place it leads to.
    const fs::path clone_folder = resolved_path(clone::resolved_parent(destination_parent) / native_bytes(clone_name));
    if (!is_folder(clone_folder)) {
        throw UnsafeFileOperationError("Incremental, Mirror, and Selective modes require an existing clone folder.");
    }
    const fs::path root = resolved_path(project.root);
    clone::check_clone_folder_apart(root, clone_folder);
    // Mirror removes files from the clone, so it is refused unless the caller has set
    // delete_extraneous.
    if (mode == QLatin1String("mirror") && !options.delete_extraneous) {
        throw UnsafeFileOperationError("Mirror requires explicit approval to remove extraneous visible files.");
    }
    // The normalised selection is tested, not the raw list, so entries that normalising discards
    // do not count as a choice.
    if (mode == QLatin1String("selective") && clone::normalised_selection(options.selected_paths).empty()) {
        throw UnsafeFileOperationError("Selective clone requires at least one project path.");
    }
    return locked(project, connect_, *history_, *events_, callbacks, [&] {
        return clone::run_advanced_mode(clone::CloneRun{connect_, *history_, *events_, callbacks}, project, root,
                                        clone_folder, mode, options);
    });
}

// Takes no lock itself, which lets the copy mode above call it from inside its own. The result is
// empty when there is no report to read.
std::optional<CloneReport> CloneService::latest_report(const Project& project) const
{
    return clone::read_latest_report(connect_, project);
}

} // namespace tsvo
