#pragma once

#include <cstdint>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::health {

struct IndexSize {
    std::int64_t assets = 0;
    // Summed index sizes of the assets with a stored digest: the bytes a
    // run with digests expects to read.
    std::uint64_t digest_bytes = 0;
};

// The size of the asset index when a run starts.
IndexSize count_index(const db::ConnectionFactory& connect, const Project& project);

struct IndexFindings {
    // Assets sharing a non-empty digest with at least one other asset.
    std::int64_t duplicate_assets = 0;
    // Assets without an intelligence row for their relative path.
    std::int64_t missing_metadata = 0;
};

IndexFindings count_index_findings(const db::ConnectionFactory& connect, const Project& project);

} // namespace tsvo::health
