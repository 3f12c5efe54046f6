#pragma once

#include <filesystem>
#include <vector>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "services/recovery/recovery_run.hpp"

namespace tsvo::recovery {

// Restores the candidates into `destination` (the engine's recover). The
// caller holds the project operation lock.
RecoveryOperationResult run_restore(const RecoveryRun& run, const Project& project,
                                    const std::vector<RecoveryCandidate>& candidates,
                                    const std::filesystem::path& destination, const RecoverOptions& options);

} // namespace tsvo::recovery
