#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "core/records/placement_records.hpp"

namespace tsvo::smart_assign {

// What a proposal is made from: a file and the place chosen for it.
struct PlacementRequest {
    std::filesystem::path source{};
    QString destination_relative{};
    QString category{};
    double confidence = 0.0;
    QString dependency_context{};
    QString status = QStringLiteral("Online");

    bool operator==(const PlacementRequest&) const = default;
};

// The proposal for one file. `project_root` is absolute with its links
// followed. Move when the source lies inside the root, otherwise Copy;
// "Ignore"/"already-assigned" when the source already is the target;
// when something is at the target (by lstat: a folder or a dangling link
// counts): "Ignore"/"duplicate" for a file of the same size and SHA-256,
// "Conflict"/"blocked" for anything else, a digest that cannot be read
// included. Digests are read only for files of the same size.
AssignProposal propose_placement(const std::filesystem::path& project_root, const PlacementRequest& request);

// The proposal for a referenced file that was not found: its reference
// text as the source and no destination.
AssignProposal propose_missing(const ProjectDependency& dependency);

// Keeps a preview to one placement per file and per destination: a later
// proposal for a file already placed is left out, and a later move or copy
// onto a destination another file already takes becomes a conflict.
// Missing proposals pass untouched.
class PlacementLedger {
public:
    // Adds the proposal (possibly turned into a conflict) to `proposals`,
    // or leaves it out.
    void add(AssignProposal proposal, std::vector<AssignProposal>& proposals);

private:
    std::set<std::string> sources_;
    std::set<QString> destinations_;
};

} // namespace tsvo::smart_assign
