#pragma once

#include <cstdint>

#include "core/records/health_records.hpp"

namespace tsvo::health {

// What one run counted, before it is turned into scores.
struct HealthCounts {
    OrderedMap<QString> database_results{};
    std::int64_t indexed_assets = 0;
    std::int64_t processed_assets = 0;
    std::int64_t missing_assets = 0;
    // Distinct device ids among the missing assets ("Unknown" for none).
    std::int64_t missing_devices = 0;
    std::int64_t changed_assets = 0;
    std::int64_t duplicate_assets = 0;
    std::int64_t broken_links = 0;
    std::int64_t missing_metadata = 0;
};

// The report for the counts: healthy, offline drives, notes, the five scores
// and the recommendations. checked_at is left empty for the caller.
HealthReport derive_health_report(const HealthCounts& counts);

} // namespace tsvo::health
