#pragma once

#include <string>
#include <string_view>

namespace tsvo::scan {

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
