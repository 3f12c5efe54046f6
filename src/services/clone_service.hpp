#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "core/records/clone_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

class HistoryService;
class ProjectEventLog;

// Files done so far, the files of the run, and the project-relative path
// (forward slashes) of the file just handled.
using CloneProgress = std::function<void(std::int64_t current, std::int64_t total, const QString& relative_path)>;
// True once the operator has asked the run to stop.
using CloneCancelQuery = std::function<bool()>;
// Returns at once when not paused; otherwise when the operator resumes or cancels.
using ClonePauseWait = std::function<void()>;
// Bytes of the run's files copied or hashed so far, and the bytes of all of
// them. Called at most every 250 ms, and once when every file is done.
using CloneByteProgress = std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)>;

// Everything a run may report to or ask of its caller; all optional, all
// called on the thread that runs the clone.
struct CloneCallbacks {
    CloneProgress progress{};
    CloneCancelQuery cancel{};
    ClonePauseWait pause{};
    CloneByteProgress bytes{};
};

// What the clone module offers.
class CloneVexoService {
public:
    virtual ~CloneVexoService() = default;
    virtual std::filesystem::path clone(const Project& project, const std::filesystem::path& destination_parent,
                                        const QString& name, const CloneProgress& progress = {},
                                        const CloneCancelQuery& cancel = {}, const ClonePauseWait& pause = {}) const = 0;
    virtual CloneReport clone_with_options(const Project& project, const std::filesystem::path& destination_parent,
                                           const QString& name, const CloneOptions& options,
                                           const CloneProgress& progress = {}, const CloneCancelQuery& cancel = {},
                                           const ClonePauseWait& pause = {}) const = 0;
    virtual std::optional<CloneReport> latest_report(const Project& project) const = 0;
};

// Makes a second, verified copy of a project, or brings one up to date.
//
// Copy mode builds a new portable project in a hidden staging folder beside
// the destination: every visible file copied and read back by SHA-256, the
// seven databases copied by SQLite's online backup, a fresh identity. Only
// a complete clone is renamed to its name; anything else removes the
// staging folder. The advanced modes (incremental, mirror, selective)
// bring an existing clone folder up to date file by file: each copy is
// verified under a hidden name before it replaces anything, and whatever
// a run replaces or takes out is kept in the clone's recovery area.
//
// Every run holds the project operation lock, is one history operation,
// leaves a report row in history.db and writes project events. The source
// is only ever read.
class CloneService : public CloneVexoService {
public:
    CloneService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                 std::shared_ptr<const ProjectEventLog> events);

    // Copy mode; returns the new clone folder.
    std::filesystem::path clone(const Project& project, const std::filesystem::path& destination_parent,
                                const QString& name, const CloneProgress& progress = {},
                                const CloneCancelQuery& cancel = {}, const ClonePauseWait& pause = {}) const override
    {
        return clone(project, destination_parent, name, CloneCallbacks{progress, cancel, pause, {}});
    }
    std::filesystem::path clone(const Project& project, const std::filesystem::path& destination_parent,
                                const QString& name, const CloneCallbacks& callbacks) const;

    // Any mode; the clone folder is destination_parent/name.
    CloneReport clone_with_options(const Project& project, const std::filesystem::path& destination_parent,
                                   const QString& name, const CloneOptions& options,
                                   const CloneProgress& progress = {}, const CloneCancelQuery& cancel = {},
                                   const ClonePauseWait& pause = {}) const override
    {
        return clone_with_options(project, destination_parent, name, options,
                                  CloneCallbacks{progress, cancel, pause, {}});
    }
    CloneReport clone_with_options(const Project& project, const std::filesystem::path& destination_parent,
                                   const QString& name, const CloneOptions& options,
                                   const CloneCallbacks& callbacks) const;

    // The report written last for this project, or nothing.
    std::optional<CloneReport> latest_report(const Project& project) const override;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const HistoryService> history_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
