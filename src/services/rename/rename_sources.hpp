#pragma once

#include <filesystem>
#include <vector>

#include <QHash>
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

// Judges paths read from the project index, which travels with the
// project folder and is therefore outside input. A path is safe to work on
// when it is relative, has no empty, "." or ".." component, is not in
// .tsvo and its folder, with links resolved, is still inside the project
// (outside .tsvo). Folders are resolved once each.
class IndexPathGuard {
public:
    explicit IndexPathGuard(const std::filesystem::path& project_root);

    bool is_safe(const QString& relative_path);

private:
    bool folder_is_safe(const QString& folder);

    std::filesystem::path root_;
    QHash<QString, bool> folders_;
};

// The file name a "missing" message names: the last component of the path.
QString display_name(const std::filesystem::path& path);

} // namespace tsvo::rename
