#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records/history_records.hpp"

namespace tsvo::rename {

// A pattern as it is stored: all eleven fields, keys sorted, non-ASCII
// characters written as \u escapes.
std::string stored_pattern_json(const RenamePattern& pattern);

// A stored pattern back; missing keys take the pattern's defaults. Nothing
// when the text is not a JSON object, holds a key a pattern does not have
// or a value of the wrong type.
std::optional<RenamePattern> pattern_from_stored_json(std::string_view text);

} // namespace tsvo::rename
