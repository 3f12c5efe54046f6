#include "services/recovery/recovery_restore.hpp"

namespace tsvo::recovery {

RecoveryOperationResult run_restore(const RecoveryRun&, const Project&, const std::vector<RecoveryCandidate>&,
                                    const std::filesystem::path&, const RecoverOptions&)
{
    throw FileVexoError("Recovery restore is not built yet.");
}

} // namespace tsvo::recovery
