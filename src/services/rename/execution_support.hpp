#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "core/records/history_records.hpp"
#include "database/connection_factory.hpp"
#include "database/project_operation_lock.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/index_mover.hpp"

namespace tsvo::rename {

// What every execution of the rename engine (batch, single rename, undo,
// redo) shares around the plan executor.

// The folder files wait in between the two phases of one operation.
std::filesystem::path staging_folder(const Project& project, const QString& serial);

// The project operation lock an execution holds for its whole run, waited
// for as long as the connection factory's busy time-out; while it waits,
// `cancel` (when given) answering true stops the wait with "Rename
// cancelled by operator.".
db::ProjectOperationLock execution_lock(const Project& project, const db::ConnectionFactory& connect,
                                        const std::function<bool()>& cancel = {});

// The overwrite backup a history item records, project-relative, or "".
QString overwrite_backup_of(const OperationItem& item);

// Whether a history item records a move that can be replayed or reversed:
// a target, a size and a SHA-256.
bool records_verified_move(const OperationItem& item);

// The moves of `moves` undone, newest first.
std::vector<IndexMove> reversed(const std::vector<IndexMove>& moves);

// After a late failure the files went back: so do their rows (see
// move_index_rows). A failure here is logged; the files are what counts.
void return_index_rows(const db::ConnectionFactory& connect, const Project& project, const QString& serial,
                       const std::vector<IndexMove>& moves);

// What every execution does when it stops after its operation began: the
// executor has returned the files, so rows that had moved with them
// (`moved_rows`, when the index had followed) go back too, and the
// operation is recorded as cancelled (an operator's cancel) or failed with
// the error's message. The caller passes the error on.
void record_stop(const db::ConnectionFactory& connect, const HistoryService& history, const Project& project,
                 const QString& serial, const std::exception& error, const std::vector<IndexMove>* moved_rows);

// Tells the project's event log where the files a rollback could not
// return stayed.
std::function<void(const std::vector<std::filesystem::path>&)> report_left_behind(const ProjectEventLog& events,
                                                                                 const Project& project,
                                                                                 const QString& serial);

// The project-relative "/" form of a path inside the project.
QString relative_to(const Project& project, const std::filesystem::path& path);

} // namespace tsvo::rename
