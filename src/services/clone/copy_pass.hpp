#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "utilities/byte_meter.hpp"
#include "services/clone/clone_walk.hpp"

namespace tsvo::clone {

// Copies every file of a walked project into the same relative places
// under `target_root` (whose folders exist already), each with
// copy_file_exclusive() and then read back by SHA-256 and compared with
// the digest of the copy ("Clone checksum verification failed: PATH" on
// a difference). Small files are copied several at a time so that their
// syncs to disk overlap; each is synced before it counts.
//
// On the calling thread: `before_file` runs before each file is started
// (a checkpoint; it may throw), `on_copied(count, file)` after each file
// is copied and verified, in the order they finish, and the meter
// reports. On the first failure, or when a callback throws, no further
// file is started; the files in flight finish (copied and verified, or
// not), then the failure is rethrown. Returns the bytes of the files
// copied, by their walked sizes.
std::uint64_t copy_files(const std::filesystem::path& source_root, const std::filesystem::path& target_root,
                         const std::vector<SourceFile>& files, const std::function<void()>& before_file,
                         const std::function<void(std::int64_t count, const SourceFile& file)>& on_copied,
                         ByteMeter& meter);

} // namespace tsvo::clone
