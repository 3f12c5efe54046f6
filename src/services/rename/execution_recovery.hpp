#pragma once

#include <vector>

#include "core/records/history_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {
class HistoryService;
class ProjectEventLog;
}

namespace tsvo::rename {

// The message an interrupted execution is failed with once recovered.
inline constexpr const char* RECOVERED_MESSAGE =
    "The operation was interrupted; its files were returned to their previous names.";

// Puts right what killed processes left of rename executions. Call only
// while holding the project operation lock as its outermost holder: then
// no execution is alive, and whatever is still "running" was interrupted.
//
// For every rename, batch, undo or redo still "running", working from its
// recorded items and the disk only: each item's file (same size and
// SHA-256) found at its target or under its staging name goes back to its
// source by a verified move when that place is free (repeated while that
// frees places for others, so chains get home); a second name of a file
// still at its source (a move killed between link and unlink) is removed;
// an overwrite backup goes back to its target when that is free; an undo's
// restored backup goes back to its backup path first. A file whose place
// is taken stays where it is. Index rows follow the files. The operation
// is then failed with RECOVERED_MESSAGE (and the count of files left),
// its staging folder removed when empty, the undo timeline repaired (an
// undo's mark cleared, a redo's cleared mark set back) and a WARNING
// event "Interrupted rename recovered" written. Items whose stored paths
// are not safe places of the project are left alone and named in the
// event. Killed again, it finishes the next time.
//
// Staged files of operations that ended (a rollback whose places were
// taken) go back to their sources the same way when those are free.
std::vector<RecoveredExecution> recover_executions(const Project& project, const db::ConnectionFactory& connect,
                                                   const HistoryService& history, const ProjectEventLog& events);

} // namespace tsvo::rename
