#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "core/records/placement_records.hpp"

namespace tsvo::project_files {

// The name of the parser that reads a file, by its extension (compared
// without letter case): "XML Project Parser", "EDL Parser", "Archive
// Project Parser", "Binary String Project Parser", "Script Project Parser",
// or "Generic Project Parser" for any other file.
QString parser_for(const std::filesystem::path& file);

// The media a project file refers to: its parser's references, each
// normalised, looked for beside the project file and under the search
// roots, and classified, once per distinct reference in the parser's
// order. Reads only; a file that cannot be read gives no dependencies.
SmartProjectAnalysis analyze_project_file(const std::filesystem::path& file,
                                          const std::vector<std::filesystem::path>& search_roots = {});

} // namespace tsvo::project_files
