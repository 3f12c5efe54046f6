#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include <QString>

namespace tsvo::recovery {

// The trash of freedesktop desktops (the home trash and the ".Trash-{uid}"
// and ".Trash/{uid}" folders at a volume's top): deleted files lie under
// files/, and info/{name}.trashinfo tells where each came from.

// Info files are a few lines; anything larger is not one.
inline constexpr std::size_t TRASH_INFO_LIMIT = 64 * 1024;

// Whether the folder open as `folder_fd` has the files/ and info/ folders
// of such a trash.
bool is_freedesktop_trash(int folder_fd);

// The original path of the entry `name` of files/, from its info file in
// the folder open as `info_fd`: the decoded Path= value, absolute or
// relative to the volume's top. Empty when the info file is missing, too
// large, not a regular file or malformed.
std::optional<std::filesystem::path> trashed_original_path(int info_fd, const std::string& name);

// The Path= value of an info file's text; empty when the text is not a
// "[Trash Info]" group with a well-formed, non-empty Path= key.
std::optional<std::filesystem::path> parse_trash_info(std::string_view text);

// Where a trashed file goes in the recovered hierarchy, "/"-separated:
// relative to the project when `original` (absolute) lay inside it, outside
// the .tsvo folder; otherwise the name of the folder that held the trashed
// entry followed by the path below it (`below_entry_depth` components of
// `original` belong to the trashed entry's own content, 0 for the entry
// itself).
QString trashed_hierarchy(const std::filesystem::path& original, const std::filesystem::path& project_root,
                          std::size_t below_entry_depth);

} // namespace tsvo::recovery
