#pragma once

#include <filesystem>

#include <QString>

#include "services/recovery_service.hpp"

namespace tsvo::recovery {

// What every strategy of a discovery scan needs to describe its candidates
// and to report to its caller.
struct ScanContext {
    QString mode;          // folded: "quick", "deep", "smart" or "global"
    QString source_drive;  // the drive label of the source
    std::filesystem::path project_root;
    const RecoveryCallbacks& callbacks;
};

// The candidates a strategy found, in the order found, and the bytes it read
// or examined.
struct StrategyOutcome {
    std::vector<RecoveryCandidate> candidates;
    std::int64_t scanned_bytes = 0;
    // Carving only: the scan stopped at the candidate limit.
    bool item_limit_reached = false;
};

} // namespace tsvo::recovery
