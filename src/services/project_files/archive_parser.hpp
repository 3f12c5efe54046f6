#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QStringList>

#include "services/project_files/references.hpp"

namespace tsvo::project_files {

// The most of an archive that is looked at: its first member names, and
// the text inflated from each member read.
inline constexpr int ARCHIVE_MEMBER_LIMIT = 250;
inline constexpr std::size_t ARCHIVE_MEMBER_TEXT_LIMIT = 4'000'000;

// The path tokens of the .txt, .json and .xml members among the first 250
// of a ZIP archive, each read to at most 4,000,000 bytes whatever its
// header claims, one at a time, never extracted; nothing when the file is
// not a ZIP archive that can be read (a central directory beyond the read
// limit, an encrypted member, any read error).
std::optional<QStringList> archive_member_tokens(const std::filesystem::path& file);

// The archive's member tokens with usage "Archive Project Parser", or the
// path tokens of the file's project text when it is not a readable archive.
std::vector<ParsedReference> parse_archive_project(const std::filesystem::path& file);

} // namespace tsvo::project_files
