#include "services/recovery/recovery_discovery.hpp"

namespace tsvo::recovery {

RecoveryScanResult run_discovery(const RecoveryRun&, const Project&, const std::filesystem::path&, const QString&,
                                 const std::optional<RecoveryFilter>&)
{
    throw FileVexoError("Recovery discovery is not built yet.");
}

std::vector<RecoveryCandidate> stored_candidates(const db::ConnectionFactory&, const Project&, const QString&)
{
    return {};
}

} // namespace tsvo::recovery
