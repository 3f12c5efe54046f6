/*
 * Vets Smart Assign proposals before files are touched. One check judges the list by its actions,
 * another holds each copy or move against the project folder, and both leave the other actions to
 * the caller. The destination rule is a function of its own, which placing a file applies again.
 */
#include "services/smart_assign/apply_checks.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/smart_assign/source_expansion.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::smart_assign {

namespace fs = std::filesystem;

namespace {

const char* const ESCAPED = "Smart Assign destination escaped the project.";

} // namespace

bool places_file(const AssignProposal& proposal)
{
    return proposal.action == QLatin1String("Copy") || proposal.action == QLatin1String("Move");
}

void check_applicable(const std::vector<AssignProposal>& proposals)
{
    // Conflicts are tested first, so a list of nothing but conflicts reports them and not a lack
    // of changes.
    if (std::any_of(proposals.begin(), proposals.end(),
                    [](const AssignProposal& p) { return p.action == QLatin1String("Conflict"); })) {
        throw FileVexoError("Resolve destination conflicts before applying Smart Assign.");
    }
    // Also refuses an empty list, for which none_of is true.
    if (std::none_of(proposals.begin(), proposals.end(), places_file)) {
        throw FileVexoError("There are no move or copy changes to apply.");
    }
}

fs::path destination_target(const fs::path& project_root, const QString& destination)
{
    const fs::path relative(native_bytes(destination));
    // Tested before the join, because joining an absolute path such as "/tmp/x" would discard the
    // project root.
    if (destination.isEmpty() || !relative.is_relative() || relative.has_root_name() || relative.has_root_directory()) {
        throw FileVexoError(ESCAPED);
    }
    // Resolving first lets the boundary test see where ".." parts and links really lead.
    const fs::path target = resolved_path(project_root / relative);
    // Refuses the root itself, anything outside it and its .tsvo folder.
    try {
        // Called for its exception alone; the returned path is not needed.
        relative_project_path(project_root, target);
    } catch (const UnsafeFileOperationError&) {
        throw FileVexoError(ESCAPED);
    }
    return target;
}

void check_proposals_match_project(const fs::path& project_root, const std::vector<AssignProposal>& proposals)
{
    for (const AssignProposal& proposal : proposals) {
        if (!places_file(proposal)) {
            continue;
        }
        const fs::path source = resolved_path(proposal.source);
        const bool inside = path_is_within(project_root, source);
        const bool moves = proposal.action == QLatin1String("Move");
        // A move needs inside to be true and a copy needs it false, so one comparison covers both.
        if (!proposal.source.is_absolute() || inside != moves || lies_in_project_database_folder(source)) {
            throw FileVexoError("Smart Assign proposal no longer matches its source: "
                                + proposal.source.filename().string() + ".");
        }
        destination_target(project_root, proposal.destination_relative);
    }
}

} // namespace tsvo::smart_assign
