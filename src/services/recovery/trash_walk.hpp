#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "services/recovery/scan_context.hpp"

namespace tsvo::recovery {

// One folder whose files the trash walk lists.
struct TrashRoot {
    std::filesystem::path path;
    // A freedesktop trash: only files/ is listed, info/ tells the origins.
    bool freedesktop = false;
    // Where relative origins of a freedesktop trash start (its volume's top).
    std::filesystem::path volume_top;
    // Children listed as roots of their own (the "{uid}" trashes in ".Trash").
    std::set<std::string> left_to_other_roots;

    bool operator==(const TrashRoot&) const = default;
};

// Whether a folder name is a trash folder of some system (".Trashes",
// "$RECYCLE.BIN", ".Trash-1000", ...), whatever its case.
bool is_trash_folder_name(const std::string& name);

// The trash folders of `source`: the source itself when it is one,
// otherwise its children that are, and the home trash below it; in modes
// "deep" and "global" also the project's overwrite backups
// (.tsvo/overwrite-recovery) inside it.
std::vector<TrashRoot> trash_roots(const std::filesystem::path& source, const QString& mode);

// Lists every regular file below the trash roots (never following a link,
// leaving out "._" names) and describes each as a candidate. A checkpoint
// comes before each file; progress every hundredth file and at the last.
StrategyOutcome walk_trash(const std::filesystem::path& source, const ScanContext& context);

} // namespace tsvo::recovery
