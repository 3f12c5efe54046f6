#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/recovery/scan_context.hpp"

namespace tsvo::recovery {

// One asset of the project's index, as the smart search reads it.
struct IndexedAsset {
    QString relative_path; // "/"-separated, relative to the project root
    QString name;
    std::int64_t size = 0;
    QString content_sha256; // "" when none is stored
};

// Every asset of the index, in id order, whose path is plain and
// project-relative and names nothing on disk. Rows with an absolute path,
// a ".." component or a path in .tsvo are passed over with a warning in the
// application log: they could never be restored safely.
std::vector<IndexedAsset> missing_assets(const db::ConnectionFactory& connect, const Project& project);

// Looks for each missing asset in the source folder by name (case-folded),
// confirming it by SHA-256 when the index stores a digest; an asset not
// found gives a "Missing Source" candidate. A source that is not a folder
// is not walked. The walk leaves out "rename-staging" and "._" folders,
// takes regular files only and never follows a link.
StrategyOutcome smart_search(const std::filesystem::path& source, const std::vector<IndexedAsset>& missing,
                             const ScanContext& context);

} // namespace tsvo::recovery
