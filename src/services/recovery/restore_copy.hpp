#pragma once

#include <cstdint>
#include <string>

#include "core/records/recovery_records.hpp"
#include "services/recovery/partial_file.hpp"
#include "utilities/byte_meter.hpp"

namespace tsvo::recovery {

// What a restored file holds, as verified on storage.
struct CopiedFile {
    std::string sha256;
    std::int64_t size = 0;
};

// Refuses a candidate whose bytes cannot be restored safely, before any
// folder or file is made for it: a whole file (no offset) must be a
// regular file; a carved item needs an offset of 0 or more and a length
// above 0, and its source must be a regular file or a device. Throws
// FileVexoError with the item's message.
void check_restorable(const RecoveryCandidate& candidate);

// Writes the candidate's bytes into `partial`, digesting them as they go,
// syncs them and reads them back from storage: a whole file is copied
// from its start to its end, a carved item from its offset for its length,
// in reads of at most 4 MiB. Every byte copied is added to `meter`.
// Throws FileVexoError for a source that ends before the carved range or
// for a copy whose size or SHA-256 on storage differ, OsError for a
// failed call; `partial` then still removes what it holds.
CopiedFile copy_candidate(const RecoveryCandidate& candidate, PartialFile& partial, ByteMeter& meter);

} // namespace tsvo::recovery
