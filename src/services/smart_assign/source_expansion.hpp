#pragma once

#include <filesystem>
#include <vector>

namespace tsvo::smart_assign {

// The files a selection of files and folders stands for. Each source has
// its leading "~" expanded and its links followed. A regular file is
// taken unless its name begins with "._"; a folder is walked without
// following links, leaving out ".tsvo" folders, links, "._" names and
// anything but regular files. Sources that do not exist are passed over,
// and so is anything in or under a ".tsvo" folder, also when selected
// directly (with a warning in the application log): the project's own
// databases are never placed. Duplicates collapse; the result is sorted
// by path text in code-point order. A source whose status cannot be read
// for another reason than its absence throws OsError.
std::vector<std::filesystem::path> expand_sources(const std::vector<std::filesystem::path>& sources);

// Whether any component of the path is ".tsvo".
bool lies_in_project_database_folder(const std::filesystem::path& path);

} // namespace tsvo::smart_assign
