#pragma once

#include <filesystem>
#include <optional>

#include <QString>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "services/recovery/carved_candidates.hpp"
#include "services/recovery/recovery_run.hpp"
#include "services/recovery/signature_carver.hpp"

namespace tsvo::recovery {

// run_discovery with the carver's limits and source opener chosen by the
// caller; tests use a small candidate limit or an opener that refuses.
RecoveryScanResult run_discovery_with(const RecoveryRun& run, const Project& project,
                                      const std::filesystem::path& source, const QString& mode,
                                      const std::optional<RecoveryFilter>& filter, const CarveLimits& limits,
                                      const SourceOpener& open = {});

} // namespace tsvo::recovery
