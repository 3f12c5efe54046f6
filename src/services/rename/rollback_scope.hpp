#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "core/errors.hpp"
#include "core/records/history_records.hpp"

namespace tsvo::rename {

// The refusal of an undo none of whose changes fall within the chosen
// scope. A restore to a checkpoint passes over such an operation.
class NoMatchingChangesError : public UnsafeFileOperationError {
public:
    NoMatchingChangesError() : UnsafeFileOperationError("No file changes match the requested rollback scope.") {}
};

// The items of an operation that a rollback scope chooses, in their order.
// The scope is trimmed and compared without letter case: "project" or
// "entire_project" takes every item; "file" those whose source or target
// is the selector; "folder" or "department" those whose source or target
// lies under it. The selector is trimmed, stripped of "/" at both ends and
// compared without letter case. Refusals: an unknown scope, a narrower
// scope without a selector, and NoMatchingChangesError.
std::vector<OperationItem> choose_scope_items(const std::vector<OperationItem>& items, const QString& scope,
                                              const std::optional<QString>& selector);

} // namespace tsvo::rename
