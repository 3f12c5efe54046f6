#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "services/rename/asset_groups.hpp"

namespace tsvo::rename {

// The files that chosen sources stand for. Each source must lie inside the
// project, be neither the project root nor inside .tsvo (after resolving
// links) and, judged as given without following a final link, be a
// regular file (taken) or a folder (walked completely without following
// links, leaving out .tsvo folders, "._" files and names that are not
// UTF-8). Anything else fails with "Asset is missing: {name}". The same
// file reached twice is taken once; the result is ordered by resolved path
// in code-point order.
std::vector<SourceFile> expand_sources(const std::filesystem::path& project_root,
                                       const std::vector<std::filesystem::path>& sources);

// Whether a path read from the project index is safe to work on: relative,
// no empty, "." or ".." component, not in .tsvo and, with links resolved,
// still inside the project root.
bool is_clean_relative_path(const std::filesystem::path& project_root, const QString& relative_path);

// The file name a "missing" message names: the last component of the path.
QString display_name(const std::filesystem::path& path);

} // namespace tsvo::rename
