/*
 * Hands each recovery request to the functions of the recovery namespace, together with the
 * connection factory and services held here. Discovery and restore get these bundled with the
 * caller's callbacks in a RecoveryRun built for that one call. Only recover takes the project's
 * operation lock in this class; the other methods pass their arguments straight on. The methods
 * are const and change no member, so a call leaves no state behind in the object.
 */
#include "services/recovery_service.hpp"

#include <chrono>

#include "core/errors.hpp"
#include "database/project_operation_lock.hpp"
#include "services/history_service.hpp"
#include "services/interrupted_operations.hpp"
#include "services/project_event_log.hpp"
#include "services/recovery/recovery_discovery.hpp"
#include "services/recovery/recovery_journal.hpp"
#include "services/recovery/recovery_restore.hpp"
#include "services/storage_device_service.hpp"

namespace fs = std::filesystem;

namespace tsvo {

// history and events must not be null, since later calls dereference them without a test. Only
// storage_devices may be absent, and a default service then takes its place, so that member can be
// dereferenced as well.
RecoveryService::RecoveryService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                                 std::shared_ptr<const ProjectEventLog> events,
                                 std::shared_ptr<const StorageDeviceService> storage_devices)
    : connect_(std::move(connect)), history_(std::move(history)), events_(std::move(events)),
      storage_devices_(storage_devices ? std::move(storage_devices) : std::make_shared<const StorageDeviceService>())
{
}

RecoveryScanResult RecoveryService::discover(const Project& project, const fs::path& source, const QString& mode,
                                             const std::optional<RecoveryFilter>& filter,
                                             const RecoveryCallbacks& callbacks) const
{
    // Discovery only reads the project; its rows are its own, so it runs
    // beside other work without the operation lock.
    return recovery::run_discovery(recovery::RecoveryRun{connect_, *history_, *events_, *storage_devices_, callbacks},
                                   project, source, mode, filter);
}

std::vector<RecoveryCandidate> RecoveryService::candidates(const Project& project, const QString& scan_id) const
{
    return recovery::stored_candidates(connect_, project, scan_id);
}

RecoveryOperationResult RecoveryService::recover(const Project& project,
                                                 const std::vector<RecoveryCandidate>& candidates,
                                                 const fs::path& destination, const RecoverOptions& options,
                                                 const RecoveryCallbacks& callbacks) const
{
    // The lock is held until the function returns, so it covers the cleanup and the whole restore.
    // The wait limit comes from the connection's timeout in seconds: 5 gives 5000 ms. The callback
    // lets a cancel request end the attempt with an exception, before any file is restored.
    const db::ProjectOperationLock lock(
        project, std::chrono::milliseconds(static_cast<std::int64_t>(connect_.timeout_seconds() * 1000)), [&] {
            if (callbacks.cancel && callbacks.cancel()) {
                throw OperationCancelled(recovery::CANCEL_MESSAGE);
            }
        });
    // Cleanup is left to the outermost holder, because an enclosing holder may have an operation
    // of its own still open. It comes before run_restore so that the restore's own operation
    // cannot be among those closed.
    if (lock.outermost()) {
        close_interrupted_operations(project, connect_, *history_, *events_);
    }
    return recovery::run_restore(recovery::RecoveryRun{connect_, *history_, *events_, *storage_devices_, callbacks},
                                 project, candidates, destination, options);
}

std::vector<RecoveryCheckpoint> RecoveryService::recent(const Project& project, std::int64_t limit) const
{
    return recovery::journal_recent(connect_, project, limit);
}

std::vector<RecoveryActivityRow> RecoveryService::activity(const Project& project, std::int64_t limit) const
{
    return recovery::journal_activity(connect_, project, limit);
}

RecoveryJournalCounts RecoveryService::verify_all(const Project& project) const
{
    return recovery::verify_journal(connect_, *events_, project);
}

} // namespace tsvo
