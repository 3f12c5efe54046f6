#pragma once

#include <filesystem>
#include <vector>

#include "core/records/placement_records.hpp"

namespace tsvo::smart_assign {

// True for the proposals an application carries out: "Copy" and "Move".
bool places_file(const AssignProposal& proposal);

// The two refusals of a list as a whole: any "Conflict" ("Resolve
// destination conflicts before applying Smart Assign."), or nothing to
// copy or move ("There are no move or copy changes to apply."). Throws
// FileVexoError.
void check_applicable(const std::vector<AssignProposal>& proposals);

// Whether each copy and move still says what a preview of this project
// would have said, since proposals travel through the caller's hands (and
// on the command line through a file): a move's source must lie inside
// the project root and a copy's outside it, neither in a ".tsvo" folder
// ("Smart Assign proposal no longer matches its source: NAME."); the
// destination must be a relative path whose target lies inside the root,
// below it and outside its ".tsvo" ("Smart Assign destination escaped the
// project."). `project_root` is absolute with its links followed. Throws
// FileVexoError; reads only status.
void check_proposals_match_project(const std::filesystem::path& project_root,
                                   const std::vector<AssignProposal>& proposals);

// The target of a destination, absolute with its links followed as far as
// it exists; throws FileVexoError("Smart Assign destination escaped the
// project.") as above.
std::filesystem::path destination_target(const std::filesystem::path& project_root, const QString& destination);

} // namespace tsvo::smart_assign
