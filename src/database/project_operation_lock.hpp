#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "core/records/project_records.hpp"

namespace tsvo::db {

// The lock file inside .tsvo. It holds no data: validation ignores it, and
// copies or clones of a project's databases never include it.
inline constexpr std::string_view OPERATION_LOCK_FILENAME = "operation.lock";

// The message of a project whose lock stays held past the wait.
inline constexpr std::string_view PROJECT_BUSY_MESSAGE = "Another operation is already changing this project.";

// One writer at a time per project, across threads and processes.
//
// Which operations must take it: every operation that rewrites the asset
// index or moves, renames, copies or restores files of the project. Today
// that is the scan; as their engines land, also rename batches and single
// renames with their undo and redo (and the time machine's restores, which
// are undos), Smart Assign's apply, clone (it reads the project as one
// consistent state), recovery restore, and database maintenance that
// restores, repairs or compacts a project database. Read-only work
// (listings, previews, reports, the asset analysis run on its own) does not.
// While an operation holds the lock as its outermost holder, nothing else
// that takes it can be running, which is how runs left "running" by a
// killed process are recognised (operation_kind_takes_lock).
//
// The lock is an advisory flock on OPERATION_LOCK_FILENAME, released by the
// kernel when the process dies, so a crash never leaves a project locked.
// flock conflicts between two descriptors even inside one process, so each
// process keeps one descriptor per project, taken by the outermost operation
// and counted on the thread that holds it: an operation that calls another
// that also takes the lock never waits on itself, while another thread of
// the same process waits like another process.
class ProjectOperationLock {
public:
    // Takes the lock, waiting at most `timeout` (the busy time-out of the
    // connection factory) for another holder to finish; then throws
    // FileVexoError(PROJECT_BUSY_MESSAGE). While it waits it calls
    // `while_waiting` now and then, so a caller can stop waiting by throwing
    // from it (an operator's cancel). OS failures (no .tsvo folder, a lock
    // file that cannot be opened) throw OsError.
    ProjectOperationLock(const Project& project, std::chrono::milliseconds timeout,
                         const std::function<void()>& while_waiting = {});
    ~ProjectOperationLock();
    ProjectOperationLock(const ProjectOperationLock&) = delete;
    ProjectOperationLock& operator=(const ProjectOperationLock&) = delete;

    // False when the calling thread already held the lock, so this guard
    // only counts a nested operation.
    bool outermost() const { return outermost_; }

    struct Key {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        auto operator<=>(const Key&) const = default;
    };

private:
    Key key_;
    bool outermost_ = true;
};

// True for the history operation kinds of engines that take the lock.
bool operation_kind_takes_lock(std::string_view kind);

} // namespace tsvo::db
