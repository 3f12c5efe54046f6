#pragma once

#include <filesystem>

namespace tsvo {

// Gives the finished, synced `temporary` its report name `target` without
// ever replacing anything there, and syncs the target's folder.
//
// First one rename that never replaces. Where the file system refuses that
// kind of rename (EINVAL, ENOSYS), a hard link and the removal of the
// temporary name; where hard links are impossible too (EPERM, EOPNOTSUPP,
// EMLINK), an exclusive copy whose size is compared with the temporary
// file's before the temporary is removed (a failed copy removes what it
// wrote). A target that appears at any step is UnsafeFileOperationError
// "A report appeared at the selected location; nothing was overwritten.";
// other failures throw OsError. The temporary file is left to the caller
// whenever this throws.
void publish_report(const std::filesystem::path& temporary, const std::filesystem::path& target);

} // namespace tsvo
