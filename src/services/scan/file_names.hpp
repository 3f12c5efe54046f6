#pragma once

#include <string>
#include <string_view>

namespace tsvo::scan {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). Names that fail cannot be stored as
// text faithfully, so the walk passes them over.
bool is_valid_utf8(std::string_view bytes);

// The extension of a file name as the index stores it: from the last dot
// on, lower-cased ("clip.MOV" gives ".mov", "a.tar.gz" gives ".gz",
// "name." gives "."); empty when the name has no dot or only leading dots
// (".hidden", "..x"). Written into `out`, whose capacity is reused.
void extension_of(std::string_view name, std::string& out);

inline std::string extension_of(std::string_view name)
{
    std::string out;
    extension_of(name, out);
    return out;
}

} // namespace tsvo::scan
