#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <QString>

#include "utilities/verified_files.hpp"

namespace tsvo::health {

// One asset row as the verification reads it from the index.
struct IndexedAsset {
    std::int64_t id = 0;
    QString relative_path{};
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    QString content_sha256{};
    QString device_id{};
};

enum class AssetState { Missing, Unchanged, Changed };

// True when an index path may name a file of the project: relative, no
// empty, "." or ".." component and not inside the ".tsvo" folder.
bool is_clean_index_path(const QString& relative_path);

// Compares one asset with what storage holds below `resolved_root` (the
// project root with every link resolved). A path that is not clean, or whose
// folder resolves outside the root, is missing and never opened (logged as a
// warning); so is a file that cannot be examined. Anything other than a
// regular file at the path is changed and never opened. With `hash`, a
// present regular file with a stored digest is read in full through a
// descriptor that does not follow links; a failed read throws OsError naming
// the file. `digest_options` carries the byte progress and cancel of the read.
AssetState check_asset(const std::filesystem::path& resolved_root, const IndexedAsset& asset, bool hash,
                       const CopyOptions& digest_options = {});

} // namespace tsvo::health
