#pragma once

#include <chrono>
#include <filesystem>

#include <QString>

#include "core/records/clone_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/clone_service.hpp"

namespace tsvo {
class HistoryService;
class ProjectEventLog;
}

namespace tsvo::clone {

// What a run works with: the engine's collaborators and the caller's
// callbacks.
struct CloneRun {
    const db::ConnectionFactory& connect;
    const HistoryService& history;
    const ProjectEventLog& events;
    const CloneCallbacks& callbacks;
};

// Seconds since `started`, from the monotonic clock.
inline double seconds_since(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Copy mode into parent/name; the checks are done and the lock is held.
// `project_root` and `parent` are resolved. Returns the clone folder.
std::filesystem::path run_copy_mode(const CloneRun& run, const Project& project,
                                    const std::filesystem::path& project_root, const std::filesystem::path& parent,
                                    const QString& name);

// An advanced mode (folded: "incremental", "mirror" or "selective") into
// the existing clone folder; the checks are done and the lock is held.
CloneReport run_advanced_mode(const CloneRun& run, const Project& project, const std::filesystem::path& project_root,
                              const std::filesystem::path& clone_folder, const QString& mode,
                              const CloneOptions& options);

} // namespace tsvo::clone
