#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

class HistoryService;
class ProjectEventLog;
class StorageDeviceService;

// Items (or files, or bytes) done so far, the whole, and what was just handled.
using RecoveryProgress = std::function<void(std::int64_t current, std::int64_t total, const QString& text)>;
// True once the operator has asked the run to stop.
using RecoveryCancelQuery = std::function<bool()>;
// Returns at once when not paused; otherwise when the operator resumes or cancels.
using RecoveryPauseWait = std::function<void()>;
// Bytes restored (copied and read back) so far and the bytes of the whole
// selection; called at most every 250 ms and once at the end.
using RecoveryByteProgress = std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)>;

// Everything a scan or a restore may report to or ask of its caller; all
// optional, all called on the thread that runs the work.
struct RecoveryCallbacks {
    RecoveryProgress progress{};
    RecoveryCancelQuery cancel{};
    RecoveryPauseWait pause{};
    RecoveryByteProgress bytes{};
};

// How a restore places its files.
struct RecoverOptions {
    bool preserve_hierarchy = true;
    // "cancel", "skip", "rename_automatically" or "overwrite"; the labels
    // ("Rename Automatically") are accepted too.
    QString conflict_policy = QStringLiteral("cancel");
    bool allow_same_drive = false;

    bool operator==(const RecoverOptions&) const = default;
};

// What the recovery module offers.
class RecoveryVexoService {
public:
    virtual ~RecoveryVexoService() = default;
    virtual RecoveryScanResult discover(const Project& project, const std::filesystem::path& source,
                                        const QString& mode, const std::optional<RecoveryFilter>& filter = {},
                                        const RecoveryCallbacks& callbacks = {}) const = 0;
    virtual RecoveryOperationResult recover(const Project& project, const std::vector<RecoveryCandidate>& candidates,
                                            const std::filesystem::path& destination,
                                            const RecoverOptions& options = {},
                                            const RecoveryCallbacks& callbacks = {}) const = 0;
    virtual std::vector<RecoveryCheckpoint> recent(const Project& project, std::int64_t limit = 100) const = 0;
    virtual std::vector<RecoveryActivityRow> activity(const Project& project, std::int64_t limit = 100) const = 0;
    virtual RecoveryJournalCounts verify_all(const Project& project) const = 0;
};

// Finds production files that can be brought back and restores them,
// verified, to another drive.
//
// Discovery reads its source and never writes to it, not even an access
// time: trash folders are walked, missing assets of the project are looked
// for by name and SHA-256, and disk images or devices are carved by
// signature. Each scan and its candidates are kept in recovery.db.
//
// A restore writes every file under a hidden partial name, verifies it by
// size and SHA-256 read back from storage, and only then gives it its
// name, never replacing anything (the overwrite policy moves the old file
// aside first). It is one history operation, recorded item by item.
class RecoveryService : public RecoveryVexoService {
public:
    // storage_devices: where device sizes come from; this system's own when absent.
    RecoveryService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                    std::shared_ptr<const ProjectEventLog> events,
                    std::shared_ptr<const StorageDeviceService> storage_devices = nullptr);

    RecoveryScanResult discover(const Project& project, const std::filesystem::path& source, const QString& mode,
                                const std::optional<RecoveryFilter>& filter = {},
                                const RecoveryCallbacks& callbacks = {}) const override;

    // The stored candidates of a scan, by original folder, then original name.
    std::vector<RecoveryCandidate> candidates(const Project& project, const QString& scan_id) const;

    RecoveryOperationResult recover(const Project& project, const std::vector<RecoveryCandidate>& candidates,
                                    const std::filesystem::path& destination, const RecoverOptions& options = {},
                                    const RecoveryCallbacks& callbacks = {}) const override;

    // The newest journal checkpoints with their state; limit clamped to 1..1000.
    std::vector<RecoveryCheckpoint> recent(const Project& project, std::int64_t limit = 100) const override;
    // Restores and checkpoints together, newest first; limit clamped to 1..1000.
    std::vector<RecoveryActivityRow> activity(const Project& project, std::int64_t limit = 100) const override;
    // Counts the states of the newest 1000 checkpoints and stamps them verified.
    RecoveryJournalCounts verify_all(const Project& project) const override;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const HistoryService> history_;
    std::shared_ptr<const ProjectEventLog> events_;
    std::shared_ptr<const StorageDeviceService> storage_devices_;
};

} // namespace tsvo
