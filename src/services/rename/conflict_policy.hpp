#pragma once

#include <filesystem>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/records/history_records.hpp"

namespace tsvo::rename {

// What an operator chose to happen when a planned name is in conflict.
enum class ConflictPolicy {
    cancel,                 // any conflict cancels the batch
    skip,                   // groups with a conflicting member are left out whole
    overwrite,              // an existing file at the target goes to a backup first
    rename_automatically,   // colliding names get a numeric suffix
};

// The policy a text names: trimmed, case-folded, blanks as "_" ("Rename
// Automatically" is rename_automatically). Anything else fails with
// "Choose Skip, Overwrite, Rename Automatically, or Cancel.".
ConflictPolicy parse_conflict_policy(const QString& text);

// The normalised name: "cancel", "skip", "overwrite", "rename_automatically".
QString policy_name(ConflictPolicy policy);

// Whether the policy lets a batch go on with this conflict text.
bool tolerates(ConflictPolicy policy, const QString& conflict);

// The conflict texts of the preview the policy does not tolerate, distinct
// and sorted (none under skip, which tolerates every conflict by leaving
// its group out).
QStringList untolerated_conflicts(const RenameBatchPreview& preview, ConflictPolicy policy);

// The items a batch goes on with: under skip, every item of a group that
// has a conflicting member is left out; otherwise all of them.
std::vector<RenamePreviewItem> select_items(const RenameBatchPreview& preview, ConflictPolicy policy);

// Gives colliding names a suffix, over the items in order: while a file
// other than the item's own exists at its name in its folder, or another
// item of the batch already took that name (compared case-folded), the
// name becomes stem + "_" + a counter of at least two digits + extension,
// counting from 01 for each item. A name that only meets its own file is
// kept. Every item becomes READY without conflicts and keeps its warnings;
// a suffixed name that breaks a name rule or the path-length rule gets that
// conflict instead, for the caller to stop on.
std::vector<RenamePreviewItem> resolve_automatic_names(const std::filesystem::path& project_root,
                                                      std::vector<RenamePreviewItem> items);

} // namespace tsvo::rename
