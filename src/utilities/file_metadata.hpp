#pragma once

#include <filesystem>

#include <sys/stat.h>

namespace tsvo {

// Gives the open file `to` what describes the open file `from`: its
// extended attributes, its permission bits (setuid, setgid and sticky
// included) and its access and modification times to the nanosecond, as
// `from_status` (an fstat of `from`) holds them. Call it once the content is
// written, since writing changes the modification time. Throws OsError
// naming `source` when an attribute cannot be read, and naming `target`
// (the name `to` is written for) when something the target could hold was
// refused; what its file system cannot hold at all is passed over (see the
// .cpp).
void copy_file_metadata(int from, const struct stat& from_status, int to, const std::filesystem::path& source,
                        const std::filesystem::path& target);

} // namespace tsvo
