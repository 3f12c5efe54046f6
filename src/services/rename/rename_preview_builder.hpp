#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDate>

#include "core/records/history_records.hpp"
#include "services/rename/asset_groups.hpp"

namespace tsvo::rename {

// The preview of renaming the groups under the pattern, one serial per
// group in group order: every member's new name (the group's base name and
// the member's own extension in lower case), with its conflicts (invalid
// name, unchanged, something else already there, path too long, two files
// aiming at one name) and warnings (a group of one), and the totals.
// {date} is `today` when given, else the local date as each group's name is
// rendered. Only
// looks at the file system; changes nothing. Throws UnsafeFileOperationError
// for a template that cannot be rendered, before any name is rendered.
RenameBatchPreview build_rename_preview(const std::vector<AssetGroup>& groups, const RenamePattern& pattern,
                                        const std::vector<std::int64_t>& serials,
                                        const std::optional<QDate>& today = std::nullopt);

} // namespace tsvo::rename
