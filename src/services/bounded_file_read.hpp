#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tsvo {

// The whole content of a regular file of at most limit bytes, or empty when
// it holds more: its status already says so, or more than limit bytes turn
// up while reading (a file that grew after its status was taken, or one
// whose status reports no size, like those under /proc). Never reads more
// than limit + 1 bytes. The file is opened non-blocking, so a pipe or
// device under that name can never hang the caller; anything but a regular
// file is refused. OsError naming the path when it cannot be opened or
// read, EISDIR for a folder, EINVAL for any other kind of entry;
// std::invalid_argument for a limit of SIZE_MAX.
std::optional<std::string> read_file_within_limit(const std::filesystem::path& path, std::size_t limit);

} // namespace tsvo
