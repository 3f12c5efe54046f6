#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/records/placement_records.hpp"

namespace tsvo::cli {

// The largest preview file `tsvo assign apply` reads.
inline constexpr std::size_t ASSIGN_PLAN_LIMIT = 64'000'000;

// The proposals a file written from `tsvo assign preview --json` holds: a
// JSON list of objects with every proposal field, each of the right type.
// Anything else throws FileVexoError "Not a Smart Assign preview: WHAT."
std::vector<AssignProposal> read_assign_plan(const std::filesystem::path& file);

} // namespace tsvo::cli
