#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "core/records/placement_records.hpp"

namespace tsvo::smart_assign {

// One file an application put in place, as a rollback needs it.
struct PlacedFile {
    std::filesystem::path source{};
    std::filesystem::path target{};
    bool moved = false;
    std::string sha256{};
    std::int64_t size = 0;
    // The placed file itself: a rollback deletes a copy only while it is
    // still the file this application created.
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const PlacedFile&) const = default;
};

// Carries out one copy or move, checking its source and target right
// before acting: "Smart Assign destination escaped the project.", "Source
// is unavailable: NAME" (missing, a link or not a regular file),
// "Destination already exists: NAME". Missing parent folders of the target
// are created. A move is the verified no-replace move; a copy is the
// exclusive copy, published only when whole (its folder is left to
// make_placements_durable), whose size must then be the source's
// ("Copied asset size verification failed.", the copy deleted).
// Throws on any failure with nothing left at the target.
PlacedFile place_file(const std::filesystem::path& project_root, const AssignProposal& proposal);

// Makes the names of the copies durable: their folders are synced once
// each (a copy syncs its content but leaves its folder to this). Moves
// sync their folders themselves.
void make_placements_durable(const std::vector<PlacedFile>& placed);

// Undoes placed files, newest first: a moved file still at its target
// goes back to its source, verified, with its folders created again; a
// copy still at its target is deleted. A step that fails is logged as a
// warning naming the file and the error, and the rest still goes back.
void roll_back(const std::vector<PlacedFile>& placed);

} // namespace tsvo::smart_assign
