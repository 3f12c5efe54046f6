#pragma once

#include <optional>

#include <QString>

namespace tsvo::recovery {

// What a restore does when something already exists where a file goes.
enum class ConflictPolicy {
    cancel,                 // stop the whole restore
    skip,                   // leave the existing thing, skip the item
    rename_automatically,   // take the first free "_recovered_NN" name
    overwrite,              // move an existing file aside, then publish
};

// The policy named by an operator's text: trimmed, case-folded and blanks
// turned into underscores, so "Rename Automatically" is accepted. Nothing
// for any other text.
std::optional<ConflictPolicy> conflict_policy_from_text(const QString& text);

} // namespace tsvo::recovery
