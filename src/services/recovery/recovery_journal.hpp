/*
 * Lists a project's recent recovery checkpoints and activity, newest first, and checks the
 * checkpoints against the files on disk.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {
class ProjectEventLog;
}

namespace tsvo::recovery {

// A limit outside 1 to 1000 is moved to the nearer bound.
std::vector<RecoveryCheckpoint> journal_recent(const db::ConnectionFactory& connect, const Project& project,
                                               std::int64_t limit);
std::vector<RecoveryActivityRow> journal_activity(const db::ConnectionFactory& connect, const Project& project,
                                                  std::int64_t limit);
// Besides counting, this stamps the examined checkpoints in the database.
RecoveryJournalCounts verify_journal(const db::ConnectionFactory& connect, const ProjectEventLog& events,
                                     const Project& project);

} // namespace tsvo::recovery
