#pragma once

#include <vector>

#include <QString>

#include "core/json_object.hpp"
#include "core/records/placement_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::smart_assign {

// The modes a project-mode preview ran with, recorded beside its analyses.
struct CollectionModes {
    QString collection_mode{};
    QString relink_mode{};

    bool operator==(const CollectionModes&) const = default;
};

// Stores the analyses of a preview in asset.db in one transaction: each
// with its counts and warnings, every one of its dependencies and one
// dependency report.
void store_analyses(const db::ConnectionFactory& connect, const Project& project,
                    const std::vector<SmartProjectAnalysis>& analyses, const CollectionModes& modes);

// Replaces the rows of the last preview that are still in state "preview"
// by these proposals, in one transaction; rows in any other state stay.
void store_proposals(const db::ConnectionFactory& connect, const Project& project,
                     const std::vector<AssignProposal>& proposals);

// The counts a preview reports: files, move, copy, missing, blocked.
JsonObject proposal_counts(const std::vector<AssignProposal>& proposals);

} // namespace tsvo::smart_assign
