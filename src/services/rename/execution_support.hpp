#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/index_mover.hpp"

namespace tsvo::rename {

// What every execution of the rename engine (batch, single rename, undo,
// redo) shares around the plan executor.

// The folder files wait in between the two phases of one operation.
std::filesystem::path staging_folder(const Project& project, const QString& serial);

// How long an execution waits for the project operation lock: the busy
// time-out of the connection factory.
std::chrono::milliseconds lock_wait(const db::ConnectionFactory& connect);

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
