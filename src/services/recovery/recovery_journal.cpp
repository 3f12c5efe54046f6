#include "services/recovery/recovery_journal.hpp"

namespace tsvo::recovery {

std::vector<RecoveryCheckpoint> journal_recent(const db::ConnectionFactory&, const Project&, std::int64_t)
{
    return {};
}

std::vector<RecoveryActivityRow> journal_activity(const db::ConnectionFactory&, const Project&, std::int64_t)
{
    return {};
}

RecoveryJournalCounts verify_journal(const db::ConnectionFactory&, const ProjectEventLog&, const Project&)
{
    return {};
}

} // namespace tsvo::recovery
