#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/records/asset_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

struct stat;

namespace tsvo {

class HistoryService;
class IntelligenceService;
class ProjectEventLog;

// Called with the scan's running totals, at most every 250 files or 0.35 s.
using ScanProgressCallback = std::function<void(const ScanProgress&)>;
// True once the operator has cancelled.
using CancelQuery = std::function<bool()>;
// Returns at once when not paused; otherwise when the operator resumes or cancels.
using PauseWait = std::function<void()>;

// What the scanner module offers.
class ScannerServiceContract {
public:
    virtual ~ScannerServiceContract() = default;
    virtual ScanSummary scan(const Project& project, const ScanProgressCallback& progress = {},
                             const CancelQuery& should_cancel = {}, const PauseWait& wait_if_paused = {}) const = 0;
    virtual std::vector<AssetRecord> recent_assets(const Project& project, std::int64_t limit = 500) const = 0;
};

// Builds and maintains the project's asset index (the assets table of
// asset.db): one row per file under the project folder. Scans are
// incremental per folder: a folder whose entry signature (names, sizes and
// modification times of its entries) matches the one stored by the last
// scan only has its rows confirmed. Files no longer found are marked
// missing, never deleted. A scan checks for cancellation and pauses between
// files, writes in batches so memory stays flat and the write lock is held
// only briefly, and records itself in scan_runs, the history and the
// project event log.
class ScannerService : public ScannerServiceContract {
public:
    static constexpr std::int64_t DEFAULT_BATCH_SIZE = 1000;

    // intelligence: when given, runs its incremental analysis after each
    // completed scan. A cancel during it stores nothing of the analysis and
    // leaves the scan completed.
    ScannerService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                   std::shared_ptr<const ProjectEventLog> events,
                   std::shared_ptr<const IntelligenceService> intelligence = nullptr);

    // Walks the project and brings the index up to date. Cancellation
    // raises OperationCancelled ("Scan cancelled by operator.") after
    // recording the run as cancelled; batches committed before it stay and
    // nothing is marked missing.
    //
    // Holds the project operation lock throughout, waiting for it up to the
    // connection factory's busy time-out (a cancel ends the wait); a project
    // still locked then raises FileVexoError before anything is written.
    // Once it holds the lock, runs left "running" by a killed process are
    // closed as interrupted.
    ScanSummary scan(const Project& project, const ScanProgressCallback& progress = {},
                     const CancelQuery& should_cancel = {}, const PauseWait& wait_if_paused = {}) const override;

    // Present rows first, then by folder and name; limit clamped to 1..2000.
    std::vector<AssetRecord> recent_assets(const Project& project, std::int64_t limit = 500) const override;

    // Rows written per commit, from the next scan on (a scan reads it once
    // when it starts). At least 1; 1000 by default. Callable on a shared
    // const service, from any thread.
    void set_batch_size(std::int64_t size) const;
    std::int64_t batch_size() const { return batch_size_.load(); }

protected:
    // Reads a listed file's status, as fstatat without following a link: 0,
    // or -1 with errno set. Called from the scan's reading thread; tests
    // override it to make a read fail.
    virtual int read_status(int folder_fd, const char* name, struct stat* status) const;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const HistoryService> history_;
    std::shared_ptr<const ProjectEventLog> events_;
    std::shared_ptr<const IntelligenceService> intelligence_;
    mutable std::atomic<std::int64_t> batch_size_{DEFAULT_BATCH_SIZE};
};

} // namespace tsvo
