#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "services/recovery/recovery_run.hpp"

namespace tsvo::recovery {

// A read-only discovery scan of `source` (checked, stored, filtered; the
// engine's discover).
RecoveryScanResult run_discovery(const RecoveryRun& run, const Project& project, const std::filesystem::path& source,
                                 const QString& mode, const std::optional<RecoveryFilter>& filter);

// The stored candidates of a scan, by original folder, then original name.
std::vector<RecoveryCandidate> stored_candidates(const db::ConnectionFactory& connect, const Project& project,
                                                 const QString& scan_id);

} // namespace tsvo::recovery
