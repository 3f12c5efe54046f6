#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "services/project_files/references.hpp"

namespace tsvo::project_files {

// The parsers that read a project file as text or bytes. Each returns its
// references sorted by reference text; an unreadable file gives none.

// Every element of the XML document in order: each attribute value and
// then the element's own text give references (values_to_references),
// used by the element's tag without namespace; the first usage of a
// reference wins. No entity, DTD or URL outside the document is ever
// resolved; entity expansion is bounded; text that is not well-formed
// gives its path tokens with usage "XML Project Parser" instead.
std::vector<ParsedReference> parse_xml_project(const std::filesystem::path& file);

// The path tokens ("EDL path"), then the reel name of every event line (an
// event number of three or more digits, then the reel) not already
// present ("EDL reel", with a note that reels may need a drive search).
std::vector<ParsedReference> parse_edl(const std::filesystem::path& file);

// The path tokens of the raw bytes (never inflated) whose extension, with
// its dot, is at most 12 characters long.
std::vector<ParsedReference> parse_binary_strings(const std::filesystem::path& file);

// The path tokens of the project text, with `usage`.
std::vector<ParsedReference> parse_path_tokens(const std::filesystem::path& file, const QString& usage);

} // namespace tsvo::project_files
